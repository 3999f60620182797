/*
 * Flies a ship with a virtual controller and checks the turning rates, local velocities, shots and
 * key states that come out. SetUp prepares world, ship and a counting Fire handler before it
 * attaches the pad. Tests then move the pad with Axis and Button, which touch only the virtual
 * device; the ship feels a change at the next Frame. Centre puts the controls back to rest between
 * steps so that one input does not colour the next. The handle and the device index are shared
 * with TearDown, so a test that removes the pad has to reset both.
 */
#include "Game/World/WorldTestHelpers.h"

#include <Game/Core/KeyTables.h>
#include <Input/ActionTable.h>
#include <Input/InputSDL.h>
#include <Input/InputSystem.h>

#include <SDL.h>

#include <string>

namespace {

// A ship flown by the default "Player 1 Keys" from a virtual game
// controller: the pad's state goes through SDL's joystick and controller
// layers as SDL events, the SDL input backend, the input system, the key
// table and World::PlayerControl, as in the game.
class PadFliesShip : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        ASSERT_TRUE(InitGrid(8, 8, 4, 64));
        ship = MakeObject("ship", Point3Vexo(), nullptr, ObjType_Player | ObjType_Team2);
        // The tests compare signs and one ratio, so no expected value is derived from these two
        // limits.
        ship->velMax = 50;
        ship->velRotMax = 30;
        Enter(ship);
        game->isServer = true;
        game->matchRunning = true;
        world->autoLevel = 0;
        world->player1 = ship; // the local player's ship: this host turns it
        // The counter must exist before the handler runs, because adding 1 to nil would raise a
        // script error.
        Run("fired = 0");
        // The ship's script table goes on the stack first and the chunk's function above it, so
        // the table is at -2 when the field is set. Setting the field pops the function, and the
        // last pop removes the table.
        lua_rawgeti(L, LUA_REGISTRYINDEX, ship->luaRef);
        luaL_dostring(L, "return function(self, s) fired = fired + 1 end");
        lua_setfield(L, -2, "Fire");
        lua_pop(L, 1);

        InstallSDLInput();
        input = std::make_unique<InputSystem>();
        ASSERT_TRUE(input->Init(nullptr, nullptr, true));
        // The half-stick check relies on 0.15 as the dead zone. The table's small deflection of
        // 3000 is about 0.09 of the axis, so it falls inside.
        input->SetPadResponse(0.15f, 1.0f);
        ASSERT_TRUE(SDL_WasInit(SDL_INIT_GAMECONTROLLER)) << SDL_GetError();
        // SDL can attach a virtual device only while its joystick layer runs, so this has to
        // follow the input system's start.
        device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                           SDL_CONTROLLER_BUTTON_MAX, 0);
        ASSERT_GE(device, 0) << SDL_GetError();
        stick = SDL_JoystickOpen(device);
        ASSERT_NE(stick, nullptr) << SDL_GetError();
        Centre();
    }
    void TearDown() override
    {
        // A test may already have closed or detached the pad, hence the guards. The handle is
        // closed before its device goes.
        if (stick)
            SDL_JoystickClose(stick);
        if (device >= 0 && SDL_JoystickIsVirtual(device))
            SDL_JoystickDetachVirtual(device);
        // The removal event is handled while the input system still exists, and is not left in
        // SDL's queue for the next test.
        Frame();
        input.reset();
        WorldTest::TearDown();
    }

    // One frame: SDL's events to the input system, the keys checked, the
    // ship controlled with the command they give.
    void Frame()
    {
        SDL_Event event;
        // Pumping makes SDL sample the virtual device; only then do changed axes and buttons
        // become events for the loop below.
        SDL_PumpEvents();
        while (SDL_PollEvent(&event))
            HandleSDLInputEvent(*input, event);
        // The clock moves 16 ms, matching the 0.016 s given to the ship. The key table is checked
        // after this update, and the command is built from the table last, so an input acts in the
        // same frame.
        input->UpdateAt(now += 16);
        keys.Check(input.get());
        world->PlayerControl(ship, 0, 0.016f, ShipCommand::FromTable(&keys));
    }
    void Axis(SDL_GameControllerAxis axis, int16_t value) { SDL_JoystickSetVirtualAxis(stick, axis, value); }
    void Button(SDL_GameControllerButton button, bool down)
    {
        SDL_JoystickSetVirtualButton(stick, button, down ? SDL_PRESSED : SDL_RELEASED);
    }
    void Centre()
    {
        // A virtual pad's trigger spans the whole axis: the lowest value is
        // the trigger let go.
        for (int axis = 0; axis < SDL_CONTROLLER_AXIS_MAX; ++axis) {
            const bool trigger =
                axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
            Axis(static_cast<SDL_GameControllerAxis>(axis), trigger ? -32768 : 0);
        }
        for (int button = 0; button < SDL_CONTROLLER_BUTTON_MAX; ++button)
            Button(static_cast<SDL_GameControllerButton>(button), false);
        Frame();
        // Zeroed after the frame, so turning left over from the previous input is gone. The local
        // velocity is not reset here; the table test does that itself.
        ship->velRot = Point3Vexo();
    }
    float Fired() { return static_cast<float>(GlobalNumber("fired")); }

    GameObject* ship = nullptr;
    std::unique_ptr<InputSystem> input;
    ActionTableVexo keys{"Player 1 Keys", P1KEY_COUNT, player1KeyDescs};
    // -1 means that no pad is attached, and TearDown then detaches nothing.
    int device = -1;
    SDL_Joystick* stick = nullptr;
    uint32_t now = 1000;
};

} // namespace

TEST_F(PadFliesShip, SticksTurnPitchAndSlideTriggersThrustAndButtonsFireAndRoll)
{
    ASSERT_TRUE(SDL_IsGameController(device)) << "SDL reads the virtual pad as a game controller";
    const struct {
        const char* what;
        SDL_GameControllerAxis axis;
        int16_t value;
        Point3Vexo rate; // the sign of each turning rate, or 0
        Point3Vexo vel;  // the sign of each local velocity, or 0
    } cases[] = {
        {"left stick left turns left", SDL_CONTROLLER_AXIS_LEFTX, -32768, {0, 0, 1}, {}},
        {"left stick right turns right", SDL_CONTROLLER_AXIS_LEFTX, 32767, {0, 0, -1}, {}},
        {"left stick pulled back pitches up", SDL_CONTROLLER_AXIS_LEFTY, 32767, {1, 0, 0}, {}},
        {"left stick pushed pitches down", SDL_CONTROLLER_AXIS_LEFTY, -32768, {-1, 0, 0}, {}},
        {"right stick right slides right", SDL_CONTROLLER_AXIS_RIGHTX, 32767, {}, {1, 0, 0}},
        {"right stick left slides left", SDL_CONTROLLER_AXIS_RIGHTX, -32768, {}, {-1, 0, 0}},
        {"right stick up slides up", SDL_CONTROLLER_AXIS_RIGHTY, -32768, {}, {0, 0, 1}},
        {"right trigger thrusts", SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767, {}, {0, 1, 0}},
        {"left trigger brakes", SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, {}, {0, -1, 0}},
        {"a stick inside the dead zone does nothing", SDL_CONTROLLER_AXIS_LEFTX, 3000, {}, {}},
    };
    // Values within 0.0001 of zero count as no motion, so rounding residue such as -0.00005 gives
    // 0.
    auto sign = [](float v) { return v > 1e-4f ? 1.0f : v < -1e-4f ? -1.0f : 0.0f; };
    for (const auto& c : cases) {
        Centre();
        ship->localVel = Point3Vexo();
        Axis(c.axis, c.value);
        Frame();
        EXPECT_EQ(sign(ship->velRot.x), c.rate.x) << c.what;
        EXPECT_EQ(sign(ship->velRot.z), c.rate.z) << c.what;
        EXPECT_EQ(sign(ship->localVel.x), c.vel.x) << c.what;
        EXPECT_EQ(sign(ship->localVel.y), c.vel.y) << c.what;
        EXPECT_EQ(sign(ship->localVel.z), c.vel.z) << c.what;
    }

    // Half a stick turns at about half the full stick's rate.
    Centre();
    Axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
    Frame();
    const float full = ship->velRot.z;
    Centre();
    // 0.15 + 0.425 is 0.575 of the axis, a raw value of -18841. With the dead zone taken off and
    // the rest rescaled, (0.575 - 0.15) / 0.85 gives 0.5. Left turns are positive, so the
    // tolerance of a tenth of the full rate is positive too.
    Axis(SDL_CONTROLLER_AXIS_LEFTX, static_cast<int16_t>(-32768 * (0.15 + 0.85 / 2)));
    Frame();
    EXPECT_NEAR(ship->velRot.z, full / 2, full * 0.1f);

    Centre();
    Button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
    Frame();
    EXPECT_GT(ship->velRot.y, 0) << "the right shoulder rolls right";

    Centre();
    const float before = Fired();
    Button(SDL_CONTROLLER_BUTTON_A, true);
    Frame();
    EXPECT_EQ(Fired(), before + 1) << "A fires";
    Frame();
    EXPECT_EQ(Fired(), before + 1) << "a held A fires once";
    // The release needs a frame of its own: released and pressed again between two samples, the
    // button would look held throughout.
    Button(SDL_CONTROLLER_BUTTON_A, false);
    Frame();
    Button(SDL_CONTROLLER_BUTTON_A, true);
    Frame();
    EXPECT_EQ(Fired(), before + 2) << "a second press fires again";
    EXPECT_TRUE(input->PadUsedLast());
}

TEST_F(PadFliesShip, APadThatGoesLetsGoOfItsControlsAndOneThatComesFlies)
{
    Axis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
    Button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
    Frame();
    ASSERT_GT(ship->velRot.z, 0);
    ASSERT_LT(ship->velRot.y, 0);

    SDL_JoystickClose(stick);
    stick = nullptr;
    ASSERT_EQ(SDL_JoystickDetachVirtual(device), 0) << SDL_GetError();
    // Keeps TearDown from trying to detach the same device again.
    device = -1;
    // The rates are cleared by hand, so any turning seen after the next two frames could only come
    // from a control still held.
    ship->velRot = Point3Vexo();
    Frame();
    Frame();
    EXPECT_EQ(ship->velRot, Point3Vexo()) << "nothing stays held once the pad is gone";

    device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                       SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    stick = SDL_JoystickOpen(device);
    // Lets the input system learn of the new device before its axis moves.
    Frame();
    Axis(SDL_CONTROLLER_AXIS_RIGHTX, 32767);
    Frame();
    EXPECT_GT(ship->localVel.x, 0) << "a pad plugged in later slides the ship";
}

TEST_F(PadFliesShip, AJoystickThatIsNoControllerFliesByItsAxesAndBindsItsButtons)
{
    const int plain = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 4, 4, 1);
    ASSERT_GE(plain, 0) << SDL_GetError();
    SDL_Joystick* flight = SDL_JoystickOpen(plain);
    ASSERT_NE(flight, nullptr);
    Frame();
    // The test needs a device that SDL does not map as a controller; otherwise its axes and
    // buttons would arrive as pad input.
    ASSERT_FALSE(SDL_IsGameController(plain));
    // SDL counts axes and buttons from 0, while the message and the key name count from 1: axis 0
    // is axis 1, button 0 is KEY_JOY_1.
    SDL_JoystickSetVirtualAxis(flight, 0, 32767);
    Frame();
    EXPECT_LT(ship->velRot.z, 0) << "axis 1 to the right turns right";
    SDL_JoystickSetVirtualButton(flight, 0, SDL_PRESSED);
    SDL_JoystickSetVirtualHat(flight, 0, SDL_HAT_UP);
    Frame();
    EXPECT_TRUE(input->KeyDown(KEY_JOY_1));
    EXPECT_TRUE(input->KeyDown(KEY_PAD_DPAD_UP)) << "the hat is the pad's arrows";
    SDL_JoystickClose(flight);
    SDL_JoystickDetachVirtual(plain);
    // The button was never let go, so it is the removal alone that must release the key.
    Frame();
    EXPECT_FALSE(input->KeyDown(KEY_JOY_1));
}
