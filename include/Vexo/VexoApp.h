#pragma once

#include <Vexo/VexoApi.h>
#include <Utils/GenericApp.h>

// The engine's application: the standard application with the render system
// started on its window. Programs on the engine derive from it.
class VEXO_API VexoApp : public GenericApp {
public:
    VexoApp();
    // Destroys the render system while the window (and its context) still
    // exists.
    ~VexoApp() override;

    // GenericApp::EntryPoint, then RenderSystem::Create(0) and Init of the
    // render system on the application's window.
    void EntryPoint(int argc, char** argv) override;
};
