// A program as headless as the runner and the dedicated server: it links the
// foundation, engine, input and sound libraries and none of their platform
// libraries, and uses each of them so that the linker keeps them all. It
// exits 0 when everything works without a platform.
#include <Input/InputSystem.h>
#include <Sound/SoundSystem.h>
#include <Utils/WindowSystem.h>
#include <Vexo/XForm.h>

#include <cstdio>

int main()
{
    WindowSystem::Create(nullptr, 0);
    if (WindowSystem::instance) {
        std::puts("a window system without the platform library");
        return 1;
    }
    HPRXForm transform;
    transform.SetPos(Point3Vexo(1.0f, 2.0f, 3.0f));
    SoundSystem::Create(nullptr, 0, nullptr);
    if (!SoundSystem::instance || SoundSystem::instance->DriverInfo() >> 24 != SOUND_DRIVER_NULL) {
        std::puts("no null sound");
        return 1;
    }
    InputSystem::Create(nullptr, nullptr, 0);
    if (!InputSystem::instance || !InputSystem::instance->Init(nullptr, nullptr, true)) {
        std::puts("no input system");
        return 1;
    }
    InputSystem::instance->UpdateAt(16);
    InputSystem::instance = nullptr;
    SoundSystem::instance = nullptr;
    std::puts("headless");
    return 0;
}
