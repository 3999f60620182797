#include <Vexo/Vexo.h>
#include <Utils/ClassList.h>

#include <gtest/gtest.h>

#include <memory>

// The umbrella header stands on its own, and loading the engine registers its
// saveable classes so that any file can recreate them by class id.
TEST(VexoUmbrella, EngineClassesAreRegisteredWhenLoaded)
{
    const ClassID saveable[] = {ID_XFORM,
                                ID_HPRXFORM,
                                ID_BILLBOARDXFORM,
                                ID_LINEBILLBOARDXFORM,
                                ID_BONEXFORM,
                                MakeClassID("ANM", 0),
                                MakeClassID("ANM", 1),
                                ID_TEXTURE,
                                MakeClassID("MDL", 0),
                                ID_COLLIDER,
                                ID_COLLIDEROBB,
                                ID_COLLIDERSPHERE,
                                ID_COLLIDERFACE};
    for (ClassID id : saveable) {
        std::unique_ptr<Base> object(theClassList.CreateInstanceVexo(id));
        ASSERT_NE(object, nullptr) << std::hex << id;
        EXPECT_EQ(object->GetClassID(), id);
        EXPECT_NE(dynamic_cast<Saveable*>(object.get()), nullptr) << std::hex << id;
    }
}
