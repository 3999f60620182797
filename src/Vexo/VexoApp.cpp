#include <Vexo/VexoApp.h>

#include <Vexo/RendSys.h>

VexoApp::VexoApp() = default;

VexoApp::~VexoApp()
{
    // The window (and with it the GL context) goes with the application's
    // own destructor, after this one: release the renderer's GL objects now.
    RenderSystem* rs = RenderSystem::instance;
    RenderSystem::instance = nullptr;
    delete rs;
}

void VexoApp::EntryPoint(int argc, char** argv)
{
    GenericApp::EntryPoint(argc, argv);
    RenderSystem::Create(0);
    if (RenderSystem::instance)
        RenderSystem::instance->Init(GetWindow());
}
