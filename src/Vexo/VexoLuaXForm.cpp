// Transform functions of the engine's script library.

#include "VexoLuaBind.h"

#include <Vexo/Model.h>
#include <Vexo/XForm.h>
#include <Utils/LuaReg.h>

namespace {

using namespace vexolua;

HPRXForm* CheckHPRXForm(lua_State* L, int index, const char* function)
{
    XForm* x = VexoLuaCheckXForm(L, index, function);
    auto* h = x->IsA(ID_HPRXFORM) ? dynamic_cast<HPRXForm*>(x) : nullptr;
    if (!h)
        ArgError(L, function, index, "expected an HPRXForm, got another kind of transform");
    return h;
}

// The model argument of the ...New functions: nil (or nothing) for none.
const Model* OptionalModel(lua_State* L, int index, const char* function)
{
    return lua_isnoneornil(L, index) ? nullptr : VexoLuaCheckModel(L, index, function);
}

// Gives x a clone of the sub-transform tree of the model's transform, with x
// as its root.
void CloneModelTree(XForm* x, const Model* model)
{
    const XForm* source = model ? model->GetXForm() : nullptr;
    const XFormTree* tree = source ? source->GetSubXForms() : nullptr;
    if (!tree)
        return;
    Base* copy = tree->Clone();
    if (auto* clone = dynamic_cast<XFormTree*>(copy))
        x->SetSubXForms(clone);
    else
        delete copy;
}

int PushNewXForm(lua_State* L, XForm* x, const Model* model)
{
    CloneModelTree(x, model);
    TrackNew(x, VexoLuaKind::Transform);
    lua_pushlightuserdata(L, x);
    return 1;
}

// XFormCopy(dst, src)
int XFormCopy(lua_State* L)
{
    VEXOLUA_PROFILE("XFormCopy");
    XForm* dst = VexoLuaCheckXForm(L, 1, "XFormCopy");
    const XForm* src = VexoLuaCheckXForm(L, 2, "XFormCopy");
    dst->Copy(src);
    return 0;
}

// XFormSet(dst, src)
int XFormSet(lua_State* L)
{
    VEXOLUA_PROFILE("XFormSet");
    XForm* dst = VexoLuaCheckXForm(L, 1, "XFormSet");
    const XForm* src = VexoLuaCheckXForm(L, 2, "XFormSet");
    dst->Set(src);
    return 0;
}

// XFormSetX(xf, v)
int XFormSetX(lua_State* L)
{
    VEXOLUA_PROFILE("XFormSetX");
    VexoLuaCheckXForm(L, 1, "XFormSetX")->SetX(ArgFloat(L, 2));
    return 0;
}

// XFormSetY(xf, v)
int XFormSetY(lua_State* L)
{
    VEXOLUA_PROFILE("XFormSetY");
    VexoLuaCheckXForm(L, 1, "XFormSetY")->SetY(ArgFloat(L, 2));
    return 0;
}

// XFormSetZ(xf, v)
int XFormSetZ(lua_State* L)
{
    VEXOLUA_PROFILE("XFormSetZ");
    VexoLuaCheckXForm(L, 1, "XFormSetZ")->SetZ(ArgFloat(L, 2));
    return 0;
}

// XFormSetPos(xf, x, y, z)
int XFormSetPos(lua_State* L)
{
    VEXOLUA_PROFILE("XFormSetPos");
    VexoLuaCheckXForm(L, 1, "XFormSetPos")->SetPos(ArgFloat(L, 2), ArgFloat(L, 3), ArgFloat(L, 4));
    return 0;
}

// XFormSetScale(xf, s)
int XFormSetScale(lua_State* L)
{
    VEXOLUA_PROFILE("XFormSetScale");
    VexoLuaCheckXForm(L, 1, "XFormSetScale")->SetScale(ArgFloat(L, 2));
    return 0;
}

// XFormGetScale(xf) -> s
int XFormGetScale(lua_State* L)
{
    VEXOLUA_PROFILE("XFormGetScale");
    lua_pushnumber(L, VexoLuaCheckXForm(L, 1, "XFormGetScale")->GetScale());
    return 1;
}

// XFormSetIdent(xf)
int XFormSetIdent(lua_State* L)
{
    VEXOLUA_PROFILE("XFormSetIdent");
    VexoLuaCheckXForm(L, 1, "XFormSetIdent")->SetIdent();
    return 0;
}

// XFormForwardBack(xf, d)
int XFormForwardBack(lua_State* L)
{
    VEXOLUA_PROFILE("XFormForwardBack");
    VexoLuaCheckXForm(L, 1, "XFormForwardBack")->ForwardBack(ArgFloat(L, 2));
    return 0;
}

// XFormUpDown(xf, d)
int XFormUpDown(lua_State* L)
{
    VEXOLUA_PROFILE("XFormUpDown");
    VexoLuaCheckXForm(L, 1, "XFormUpDown")->UpDown(ArgFloat(L, 2));
    return 0;
}

// XFormLeftRight(xf, d): a positive d moves to the left.
int XFormLeftRight(lua_State* L)
{
    VEXOLUA_PROFILE("XFormLeftRight");
    VexoLuaCheckXForm(L, 1, "XFormLeftRight")->LeftRight(ArgFloat(L, 2));
    return 0;
}

// HPRXFormCopy(dst, src): both HPRXForms.
int HPRXFormCopy(lua_State* L)
{
    VEXOLUA_PROFILE("HPRXFormCopy");
    HPRXForm* dst = CheckHPRXForm(L, 1, "HPRXFormCopy");
    const HPRXForm* src = CheckHPRXForm(L, 2, "HPRXFormCopy");
    dst->Copy(src);
    return 0;
}

// HPRXFormSetRot(xf, ax, ay, az), degrees.
int HPRXFormSetRot(lua_State* L)
{
    VEXOLUA_PROFILE("HPRXFormSetRot");
    CheckHPRXForm(L, 1, "HPRXFormSetRot")->SetRot(ArgFloat(L, 2), ArgFloat(L, 3), ArgFloat(L, 4));
    return 0;
}

// HPRXFormRotLeftRight(xf, d), degrees of heading.
int HPRXFormRotLeftRight(lua_State* L)
{
    VEXOLUA_PROFILE("HPRXFormRotLeftRight");
    CheckHPRXForm(L, 1, "HPRXFormRotLeftRight")->RotLeftRight(ArgFloat(L, 2));
    return 0;
}

// HPRXFormLookUpDown(xf, d), degrees of pitch.
int HPRXFormLookUpDown(lua_State* L)
{
    VEXOLUA_PROFILE("HPRXFormLookUpDown");
    CheckHPRXForm(L, 1, "HPRXFormLookUpDown")->LookUpDown(ArgFloat(L, 2));
    return 0;
}

// HPRXFormRollRightLeft(xf, d), degrees of roll.
int HPRXFormRollRightLeft(lua_State* L)
{
    VEXOLUA_PROFILE("HPRXFormRollRightLeft");
    CheckHPRXForm(L, 1, "HPRXFormRollRightLeft")->RollRightLeft(ArgFloat(L, 2));
    return 0;
}

int& count = FuncCount();
[[maybe_unused]] const int registered[] = {
    LuaRegister(funcTable, count, "XFormCopy", XFormCopy, "XFormSet", XFormSet),
    LuaRegister(funcTable, count, "XFormSetX", XFormSetX, "XFormSetY", XFormSetY),
    LuaRegister(funcTable, count, "XFormSetZ", XFormSetZ, "XFormSetPos", XFormSetPos),
    LuaRegister(funcTable, count, "XFormSetScale", XFormSetScale, "XFormGetScale", XFormGetScale),
    LuaRegister(funcTable, count, "XFormSetIdent", XFormSetIdent, "XFormForwardBack", XFormForwardBack),
    LuaRegister(funcTable, count, "XFormUpDown", XFormUpDown, "XFormLeftRight", XFormLeftRight),
    LuaRegister(funcTable, count, "HPRXFormCopy", HPRXFormCopy, "HPRXFormSetRot", HPRXFormSetRot),
    LuaRegister(funcTable, count, "HPRXFormRotLeftRight", HPRXFormRotLeftRight, "HPRXFormLookUpDown",
                HPRXFormLookUpDown),
    LuaRegister(funcTable, count, "HPRXFormRollRightLeft", HPRXFormRollRightLeft),
};

} // namespace

namespace vexolua {

// XFormNew(model or nil, x, y, z) -> xf
int XFormNew(lua_State* L)
{
    const Model* model = OptionalModel(L, 1, "XFormNew");
    auto* x = new XForm(ArgFloat(L, 2), ArgFloat(L, 3), ArgFloat(L, 4));
    return PushNewXForm(L, x, model);
}

// HPRXFormNew(model or nil, x, y, z, ax, ay, az) -> xf
int HPRXFormNew(lua_State* L)
{
    const Model* model = OptionalModel(L, 1, "HPRXFormNew");
    auto* x = new HPRXForm(ArgFloat(L, 2), ArgFloat(L, 3), ArgFloat(L, 4));
    x->SetRot(ArgFloat(L, 5), ArgFloat(L, 6), ArgFloat(L, 7));
    return PushNewXForm(L, x, model);
}

// XFormDelete(xf or nil)
int XFormDelete(lua_State* L)
{
    if (lua_isnoneornil(L, 1))
        return 0;
    XForm* x = VexoLuaCheckXForm(L, 1, "XFormDelete");
    CheckDeletable(L, x, "XFormDelete", 1);
    ForgetTransform(x);
    delete x;
    return 0;
}

// XFormGetType(xf) -> the number byte of the class id (XFORMTYPE_*)
int XFormGetType(lua_State* L)
{
    lua_pushinteger(L, ClassIDNumber(VexoLuaCheckXForm(L, 1, "XFormGetType")->GetClassID()));
    return 1;
}

int XFormGetX(lua_State* L)
{
    lua_pushnumber(L, VexoLuaCheckXForm(L, 1, "XFormGetX")->GetPos().x);
    return 1;
}

int XFormGetY(lua_State* L)
{
    lua_pushnumber(L, VexoLuaCheckXForm(L, 1, "XFormGetY")->GetPos().y);
    return 1;
}

int XFormGetZ(lua_State* L)
{
    lua_pushnumber(L, VexoLuaCheckXForm(L, 1, "XFormGetZ")->GetPos().z);
    return 1;
}

// XFormGetRow(xf, i) -> x, y, z of the right (0), front (1) or up (2)
// direction; nothing for any other i.
int XFormGetRow(lua_State* L)
{
    const XForm* x = VexoLuaCheckXForm(L, 1, "XFormGetRow");
    const Point3Vexo* row = nullptr;
    switch (ArgInt(L, 2)) {
    case 0:
        row = &x->GetRightDir();
        break;
    case 1:
        row = &x->GetFrontDir();
        break;
    case 2:
        row = &x->GetUpDir();
        break;
    default:
        return 0;
    }
    lua_pushnumber(L, row->x);
    lua_pushnumber(L, row->y);
    lua_pushnumber(L, row->z);
    return 3;
}

int HPRXFormGetAX(lua_State* L)
{
    lua_pushnumber(L, CheckHPRXForm(L, 1, "HPRXFormGetAX")->GetRot().x);
    return 1;
}

int HPRXFormGetAY(lua_State* L)
{
    lua_pushnumber(L, CheckHPRXForm(L, 1, "HPRXFormGetAY")->GetRot().y);
    return 1;
}

int HPRXFormGetAZ(lua_State* L)
{
    lua_pushnumber(L, CheckHPRXForm(L, 1, "HPRXFormGetAZ")->GetRot().z);
    return 1;
}

// LineBillboardXFormSetDir(xf, x, y, z): the vector becomes the front row
// as given (a unit vector is expected).
int LineBillboardXFormSetDir(lua_State* L)
{
    XForm* x = VexoLuaCheckXForm(L, 1, "LineBillboardXFormSetDir");
    auto* line = x->IsA(ID_LINEBILLBOARDXFORM) ? dynamic_cast<LineBillboardXForm*>(x) : nullptr;
    if (!line)
        ArgError(L, "LineBillboardXFormSetDir", 1,
                 "expected a LineBillboardXForm, got another kind of transform");
    line->SetDir(Point3Vexo(ArgFloat(L, 2), ArgFloat(L, 3), ArgFloat(L, 4)));
    return 0;
}

} // namespace vexolua
