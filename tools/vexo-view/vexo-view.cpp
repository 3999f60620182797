// vexo-view MODEL: shows a model file through an orbit camera, lit by one
// omni light, with a statistics line in the system font when the font
// texture can be loaded. For automated checks it can draw a fixed number of
// frames, write the last one as a BMP file and quit.

#include "ViewerOptions.h"

#include <Input/InputSDL.h>
#include <Input/InputSystem.h>
#include <Vexo/Camera.h>
#include <Vexo/Font.h>
#include <Vexo/LOD.h>
#include <Vexo/Light.h>
#include <Vexo/Model.h>
#include <Vexo/RendSys.h>
#include <Vexo/Texture.h>
#include <Vexo/VexoApp.h>
#include <Vexo/XForm.h>
#include <Utils/DataPath.h>
#include <Utils/Log.h>
#include <Utils/SDLWindowSystem.h>
#include <Utils/WindowSystem.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr const char* kFontFile = "Textures/SysFont7x14.tex";
constexpr float kOrbitDegreesPerSecond = 90.0f;
constexpr float kMouseDegreesPerPixel = 0.4f;
constexpr float kWheelZoom = 0.1f; // share of the distance per wheel step
constexpr int kLODSteps = 10;      // level-of-detail keys step a tenth of the vertices

// EntryPoint does the whole setup and sets `ready` only when every required step worked. From then
// on OnIdle draws one frame per idle message: steer, update the camera, draw the model, then the
// text.
class ViewerApp : public VexoApp {
public:
    explicit ViewerApp(const ViewerOptions& o) : options(o)
    {
        windowWidth = o.width;
        windowHeight = o.height;
    }

    ~ViewerApp() override
    {
        // Everything that holds GL objects goes while the context exists.
        font.reset();
        // The level-of-detail state was given a raw pointer to the model, so it goes first.
        lod.reset();
        model.reset();
        // The camera holds the address of `target`. Members are destroyed in reverse order of
        // declaration, which would end `target` before the camera if the camera were not released
        // here.
        camera.reset();
        InputSystem::instance = nullptr;
    }

    void EntryPoint(int argc, char** argv) override
    {
        SetTitle("vexo-view");
        // A viewer with a window and the keyboard and mouse on SDL.
        InstallSDLWindowSystem();
        InstallSDLInput();
        // The call returns nothing, so success is judged afterwards by the window and the
        // renderer.
        VexoApp::EntryPoint(argc, argv);
        Window* window = GetWindow();
        if (!window || !window->IsOpen() || !RenderSystem::instance) {
            std::fprintf(stderr, "vexo-view: no OpenGL window could be opened (see Vexo.log)\n");
            exitCode = 1;
            return;
        }

        // The glyph batches have fixed names: the font is made before the
        // model asks the renderer for batches of its own.
        LoadFont();
        if (!LoadModel())
            return;

        // Must follow LoadModel, which sets the target, radius and distance used here. For a cube
        // from -1 to 1 the radius is about 1.73, so the eye starts 4.33 away, the near plane is at
        // 0.017 and the far plane at its minimum of 100.
        camera = std::make_unique<OrbitCamera>(window, &target, distance, options.heading, options.pitch);
        camera->SetNear(std::max(0.01f, radius * 0.01f));
        camera->SetFar(std::max(100.0f, distance + radius * 4.0f));

        InputSystem::Create(this, window, 0);
        // Input is optional: without an instance Steer returns at once and the model is still
        // drawn.
        if (InputSystem::instance)
            InputSystem::instance->Init(this, window, false);

        RegisterMsgHandler(APPMSG_IDLE, MsgHandlerOf(&ViewerApp::OnIdle));
        RegisterMsgHandler(APPMSG_WINDOW_SIZE, MsgHandlerOf(&ViewerApp::OnSize));
        ready = true;
    }

    bool Ready() const { return ready; }
    int ExitCode() const { return exitCode; }

private:
    // A missing font is only logged. `font` then stays null and DrawStatistics draws nothing,
    // while the viewer runs on with its exit code unchanged.
    void LoadFont()
    {
        auto* tex = new Texture(kFontFile);
        if (!tex->Load()) {
            delete tex;
            LogPrint("vexo-view: no font texture '%s', drawing without text\n", kFontFile);
            return;
        }
        font = std::make_unique<TextureFont>();
        // The font receives the texture as a raw pointer, and it is not deleted here after this
        // call.
        font->Init(tex, 5, 7, 14, 1, 1, 1, 1, 14, 7, 32, 0, FILTER_NEAREST);
    }

    bool LoadModel()
    {
        model = std::make_unique<Model>(options.model.c_str());
        if (!model->Load()) {
            std::fprintf(stderr, "vexo-view: could not load model '%s'\n", options.model.c_str());
            model.reset();
            exitCode = 1;
            return false;
        }
        // The orbit centres on the middle of the vertices' box and keeps the
        // whole model in view.
        Point3Vexo lo(0, 0, 0), hi(0, 0, 0);
        float v[3];
        for (int i = 0; i < model->NumVerts(); ++i) {
            model->GetVert(i, v);
            const Point3Vexo p(v[0], v[1], v[2]);
            // The box starts from the first vertex, not from the origin; otherwise a model lying
            // far from the origin would get a box stretched back to it. With no vertices the box
            // stays a point at the origin.
            if (i == 0) {
                lo = hi = p;
                continue;
            }
            lo = Point3Vexo(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi = Point3Vexo(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        }
        const Point3Vexo centre = (lo + hi) * 0.5f;
        // Half the box's diagonal is the radius of a sphere around the box, so the model fits from
        // any heading. The minimum keeps a single point or an empty model from giving a distance
        // of zero.
        radius = std::max(0.5f * (hi - lo).Length(), 0.01f);
        if (!std::isfinite(radius))
            radius = 1.0f;
        target.SetPos(centre);
        distance = radius * 2.5f;
        startDistance = distance;
        // The light stays above and to the right of the model.
        light = OmniLight(AColorVexo(1, 1, 1, 1), centre + Point3Vexo(radius * 2, -radius * 3, radius * 3));
        // Without collapse data, or when SetModel refuses the model, `lod` stays null: the
        // level-of-detail keys and --lod have no effect.
        if (model->HasSmoothLOD()) {
            lod = std::make_unique<LODState>();
            if (!lod->SetModel(model.get()))
                lod.reset();
            else if (options.lodVerts > 0)
                lod->SwitchToLOD(options.lodVerts);
        }
        return true;
    }

    // Steps the level of detail by a tenth of the model's vertices.
    void StepLOD(int direction)
    {
        if (!lod)
            return;
        // With 1000 vertices one key press moves by 100. With nine the division gives 0, and the
        // minimum of 1 keeps the keys working.
        const int step = std::max(1, model->NumVerts() / kLODSteps);
        lod->SwitchToLOD(std::clamp(lod->NumCurVerts() + direction * step, 4, model->NumVerts()));
    }

    bool OnSize(const Message&)
    {
        if (camera)
            camera->SetViewport(GetWindow());
        return true;
    }

    void Steer()
    {
        InputSystem* input = InputSystem::instance;
        if (!input)
            return;
        input->Update();
        // The frame time is scaled from milliseconds to seconds. The upper limit means that a long
        // stall turns the view by at most 90 * 0.1 = 9 degrees instead of making it jump.
        const float dt = std::clamp(camera->GetStats().frameTime * 0.001f, 0.0f, 0.1f);
        const float turn = kOrbitDegreesPerSecond * dt;
        if (input->KeyPressed(KEY_ESCAPE, 0))
            PostMsg(APPMSG_QUIT, this, 0, 0);
        if (input->KeyDown(KEY_LEFT))
            camera->HeadLeftRightRaw(-turn);
        if (input->KeyDown(KEY_RIGHT))
            camera->HeadLeftRightRaw(turn);
        if (input->KeyDown(KEY_UP))
            camera->PitchUpDownRaw(-turn);
        if (input->KeyDown(KEY_DOWN))
            camera->PitchUpDownRaw(turn);
        // Zooming moves by a share of the current distance, so it feels alike close up and far
        // away.
        const float zoomStep = camera->GetDist() * dt;
        if (input->KeyDown('=') || input->KeyDown(KEY_KP_PLUS) || input->KeyDown(KEY_PAGEUP))
            camera->BackForwardRaw(-zoomStep);
        if (input->KeyDown('-') || input->KeyDown(KEY_KP_MINUS) || input->KeyDown(KEY_PAGEDOWN))
            camera->BackForwardRaw(zoomStep);
        // A wheel step is a single event, so it is not scaled by time. From a distance of 10, one
        // step in gives 9 and one step back gives 9.9.
        if (input->KeyPressed(KEY_WHEEL_UP, 0))
            camera->BackForwardRaw(-camera->GetDist() * kWheelZoom);
        if (input->KeyPressed(KEY_WHEEL_DOWN, 0))
            camera->BackForwardRaw(camera->GetDist() * kWheelZoom);
        // Mouse movement is already an amount per frame, so it is not multiplied by dt: 100 pixels
        // turn the view by 40 degrees.
        if (input->KeyDown(KEY_MOUSE_LEFT)) {
            int dx = 0, dy = 0;
            input->GetMouseMove(&dx, &dy);
            camera->HeadLeftRightRaw(static_cast<float>(dx) * kMouseDegreesPerPixel);
            camera->PitchUpDownRaw(static_cast<float>(dy) * kMouseDegreesPerPixel);
        }
        if (input->KeyPressed('[', 0))
            StepLOD(-1);
        if (input->KeyPressed(']', 0))
            StepLOD(1);
        // Comes after the other controls so that it overrides their movement in the same frame.
        // The level of detail is left as it is.
        if (input->KeyPressed(KEY_HOME, 0)) {
            camera->SetDist(startDistance);
            camera->SetHeading(options.heading);
            camera->SetPitch(options.pitch);
        }
        // Never closer than the near plane, never past straight up or down.
        camera->BackForwardRaw(std::max(0.0f, camera->GetNear() * 2 - camera->GetDist()));
        // The limits are applied last, as relative corrections, to cover whatever the keys, wheel
        // and mouse did: a pitch of 95 gets 89 - 95 = -6 added, and one within range gets 0.
        camera->PitchUpDownRaw(std::clamp(camera->GetPitch(), -89.0f, 89.0f) - camera->GetPitch());
    }

    void DrawStatistics()
    {
        RenderSystem* rs = RenderSystem::instance;
        if (!font || !font->IsValid() || !rs)
            return;
        const CameraStats& s = camera->GetStats();
        char line[200];
        int used = std::snprintf(
            line, sizeof line, "%.1f fps  %d tris  %d verts  dist %.1f  head %.0f  pitch %.0f", s.fps, s.tris,
            s.verts, camera->GetDist(), camera->GetHeading(), camera->GetPitch());
        // snprintf returns the length it wanted, which can exceed the buffer. Appending after a
        // cut-off line would start outside the array and make the remaining size wrap round, so
        // the text is left off then.
        if (lod && used > 0 && used < static_cast<int>(sizeof line))
            std::snprintf(line + used, sizeof line - used, "  lod %d/%d", lod->NumCurVerts(),
                          model->NumVerts());

        camera->SetOrtho();
        rs->PushXForm(nullptr);
        rs->ResetViewTransform();
        // Each state changed below is saved first, so that the text settings do not leak into the
        // next frame's model. The number of pushes must match PopStates(5), and the early return
        // has to stay above them.
        rs->PushState(RS_LIGHTING);
        rs->PushState(RS_DEPTH_TEST);
        rs->PushState(RS_BLENDING);
        rs->PushState(RS_TEXTURING0);
        rs->PushState(RS_CULL_FACE);
        rs->SetStateBool(RS_LIGHTING, false);
        rs->SetStateBool(RS_DEPTH_TEST, false);
        rs->SetStateBool(RS_BLENDING, true);
        rs->SetStateBool(RS_TEXTURING0, true);
        rs->SetStateBool(RS_CULL_FACE, false);
        rs->Color(AColorVexo(1, 1, 0.6f, 1));
        const float y = static_cast<float>(camera->GetViewportHeight() - font->GetCharHeight() - 4);
        font->DrawString(line, 4, y);
        rs->PopStates(5);
        rs->PopXForm();
    }

    bool OnIdle(const Message&)
    {
        RenderSystem* rs = RenderSystem::instance;
        if (!rs || !camera || !model)
            return true;
        Steer();
        camera->Update();

        // The camera clears depth only; the viewer owns the whole picture.
        rs->SetStateCol(RS_CLEAR_COLOR, AColorVexo(0.1f, 0.12f, 0.18f, 1));
        rs->SetStateCol(RS_AMBIENT_LIGHT, AColorVexo(0.2f, 0.2f, 0.2f, 1));
        rs->Clear(3);
        camera->BeginRender();
        rs->RenderLight(0, &light, nullptr);
        model->Render(camera.get(), lod.get(), nullptr, nullptr, nullptr);
        DrawStatistics();

        ++framesDrawn;
        // With 0 frames asked for this is never true. With 3 it becomes true on the third call,
        // after the counter has been raised.
        const bool last = options.frames > 0 && framesDrawn >= options.frames;
        if (last && !options.screenshot.empty()) {
            Window* w = GetWindow();
            // Taken after the statistics are drawn, so they are in the picture, and before
            // EndRender closes the frame. A failed write only sets the exit code; the frame is
            // still finished and the viewer quits as usual.
            if (!rs->ScreenShot(options.screenshot.c_str(), w->GetWidth(), w->GetHeight())) {
                std::fprintf(stderr, "vexo-view: could not write '%s'\n", options.screenshot.c_str());
                exitCode = 1;
            }
        }
        camera->EndRender();
        if (last)
            PostMsg(APPMSG_QUIT, this, 0, 0);
        return true;
    }

    ViewerOptions options;
    bool ready = false;
    int exitCode = 0;
    int framesDrawn = 0;
    std::unique_ptr<TextureFont> font;
    std::unique_ptr<Model> model;
    std::unique_ptr<LODState> lod; // bound to the model when it has collapse data
    std::unique_ptr<OrbitCamera> camera;
    HPRXForm target;
    OmniLight light;
    float radius = 1.0f;
    float distance = 10.0f;
    float startDistance = 10.0f;
};

} // namespace

int main(int argc, char** argv)
{
    ViewerOptions options;
    std::string error;
    bool help = false;
    if (!ParseViewerOptions(argc, argv, options, error, help)) {
        // Help that was asked for goes to standard output with exit code 0. A usage error goes to
        // standard error with 2, which keeps it apart from the 1 used for failures while running.
        if (help) {
            std::fputs(ViewerUsage(), stdout);
            return 0;
        }
        std::fprintf(stderr, "vexo-view: %s\n%s", error.c_str(), ViewerUsage());
        return 2;
    }
    // A second pass collects the directories that the parser only stepped over. It has to run
    // before EntryPoint, which already loads the font and the model.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--data") == 0)
            AddDataDir(argv[++i]);

    SetLogFile("Vexo.log");
    ViewerApp app(options);
    app.EntryPoint(argc, argv);
    // The main loop is entered only after a complete setup. The fallback to 1 keeps a setup that
    // stopped without setting a code from looking like success.
    if (!app.Ready())
        return app.ExitCode() ? app.ExitCode() : 1;
    app.MainLoop();
    return app.ExitCode();
}
