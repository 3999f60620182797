// The view's own sounds on OpenAL Soft (its null output under the tests):
// every ship's engine loop plays, its pitch and gain follow thrust, a ship
// that goes takes its engine with it, and the local ship's hits, pick-ups
// and locks each sound.
#include "UiTestHelpers.h"

#include <Game/Core/GameEnums.h>
#include <Game/Ui/GameViewSound.h>
#include <Game/World/GameObject.h>
#include <Sound/SoundLib.h>
#include <Sound/SoundOpenAL.h>
#include <Sound/SoundSystem.h>
#include <Utils/DataPath.h>
#include <Vexo/XForm.h>

#include <vector>

namespace {

// Runs the view's sounds against a real sound system and a small world of ships. A test places
// ships with Ship, changes their state and calls Frame, which updates the sounds from the game and
// then commits the sound system, so voices are read only after a Frame. The menu test skips the
// world and plays its sounds directly. The sound system is a shared instance, set up and dropped
// again around each test.
class EngineSoundTest : public UiTest {
protected:
    // The mark is taken before OpenMatch, so that it stands for the library's state before the
    // match sounds; TearDown releases back to it.
    void SetUp() override
    {
        UiTest::SetUp();
        InstallOpenALSound();
        SoundSystem::Create(nullptr, 0, nullptr);
        SoundSystem::instance->Start();
        AddDataDir(Str(ZENDRAK_BUILT_DATA_DIR));
        sndLib.SetBaseDir(Str("Sounds"));
        mark = sndLib.Mark();
        sounds.OpenMatch();
    }
    // Undoes SetUp in reverse: the match closes before its sounds are released. The ships are
    // deleted last, after the base class has finished with the world that refers to them.
    void TearDown() override
    {
        sounds.CloseMatch();
        sndLib.Release(mark);
        SoundSystem::instance = nullptr;
        ClearDataDirs();
        UiTest::TearDown();
        for (GameObject* obj : objects)
            delete obj;
    }
    // Adds the ship to the world at once, so the next Frame already finds it. The fixture keeps
    // ownership through objects.
    GameObject* Ship(float x, float velMax)
    {
        auto* obj = new GameObject();
        objects.push_back(obj);
        obj->SetXForm(new HPRXForm(x, 0, 0));
        obj->nNetClass = NetClass_Player;
        obj->health = 100;
        obj->velMax = velMax;
        world->QueueCreatedObject(obj);
        world->AddCreatedObjects();
        return obj;
    }
    // A frame: the ship moved by `step` along x in `seconds`.
    void Frame(GameObject* ship, float step, float seconds = 0.1f)
    {
        // A null ship means a frame in which nothing moves.
        if (ship)
            ship->SetPos(ship->GetPos() + Point3Vexo(step, 0, 0));
        sounds.Update(*ownGame, seconds);
        SoundSystem::instance->Commit();
    }

    ViewSounds sounds;
    std::vector<GameObject*> objects;
    int mark = -1;
};

TEST(EngineLevel, PitchAndGainRiseWithThrustWithinTheirRanges)
{
    EXPECT_FLOAT_EQ(EngineThrust(50, 100, 0), 0.5f);
    // Speed alone would give 10 / 100 = 0.1; the larger of speed share and command wins.
    EXPECT_FLOAT_EQ(EngineThrust(10, 100, 0.8f), 0.8f) << "the command counts before the ship is fast";
    // 500 / 100 would be 5, so the result is capped at 1.
    EXPECT_FLOAT_EQ(EngineThrust(500, 100, 0), 1.0f);
    EXPECT_FLOAT_EQ(EngineThrust(50, 0, 0), 0.0f) << "no top speed: idle";
    // A thrust below the range gives the starting level that the loop's first step is compared
    // with.
    EngineLevel previous = EngineLevelFor(-1.0f);
    EXPECT_GT(previous.gain, 0.0f) << "an idle engine is heard";
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
        const EngineLevel level = EngineLevelFor(t);
        EXPECT_GE(level.pitch, previous.pitch);
        EXPECT_GE(level.gain, previous.gain);
        previous = level;
    }
    // The loop also accepts equal levels, so a flat curve would pass without this check.
    EXPECT_GT(EngineLevelFor(1).pitch, EngineLevelFor(0).pitch * 1.5f);
    EXPECT_EQ(EngineLevelFor(2).pitch, EngineLevelFor(1).pitch);
}

TEST_F(EngineSoundTest, EveryShipsEngineLoopsAndFollowsItsThrust)
{
    // The driver's kind sits in the bits from 24 up.
    ASSERT_EQ(SoundSystem::instance->DriverInfo() >> 24, SOUND_DRIVER_DEVICE) << "OpenAL Soft opened";
    GameObject* own = Ship(0, 100);
    GameObject* other = Ship(500, 100);
    world->SetPlayer1(own);
    Frame(nullptr, 0);
    ASSERT_EQ(sounds.Engines(), 2);
    const Voice* mine = sounds.EngineOf(own);
    const Voice* theirs = sounds.EngineOf(other);
    ASSERT_TRUE(mine && theirs);
    EXPECT_TRUE(mine->IsPlaying());
    EXPECT_TRUE(theirs->IsPlaying());
    EXPECT_TRUE(mine->flags & VOICE_LOOP);
    EXPECT_TRUE(mine->flags & VOICE_INTERFACE) << "the own engine plays at the listener";
    EXPECT_FALSE(theirs->flags & VOICE_INTERFACE) << "another ship's where it flies";
    EXPECT_EQ(theirs->position.x, 500.0f);

    // Idle, then the other ship at full speed (moved by updates only).
    Frame(other, 0);
    const float idlePitch = theirs->pitch, idleGain = theirs->gain;
    Frame(other, 10); // 100 units per second: its top speed
    EXPECT_GT(theirs->pitch, idlePitch);
    EXPECT_GT(theirs->gain, idleGain);
    EXPECT_FLOAT_EQ(theirs->pitch, EngineLevelFor(1).pitch);
    // Only the other ship moved, so the own engine must still be at the idle pitch.
    EXPECT_FLOAT_EQ(mine->pitch, idlePitch);
    // The own ship: the forward key raises it before the ship has sped up.
    ownGame->localCommand.actions[P1KEY_FORWARD] = 255;
    // The own ship stands still here, so the full pitch can come only from the command.
    Frame(nullptr, 0);
    EXPECT_FLOAT_EQ(mine->pitch, EngineLevelFor(1).pitch);
    EXPECT_TRUE(mine->IsPlaying());

    // A ship that dies takes its engine with it.
    other->health = 0;
    // The ship is still in the world; zero health alone ends its engine.
    Frame(nullptr, 0);
    EXPECT_EQ(sounds.Engines(), 1);
    EXPECT_EQ(sounds.EngineOf(other), nullptr);
}

TEST_F(EngineSoundTest, HitPickUpAndLockSoundForTheLocalShip)
{
    GameObject* own = Ship(0, 100);
    world->SetPlayer1(own);
    // This first frame records the ship's state, against which the later changes are noticed.
    Frame(nullptr, 0);
    EXPECT_EQ(sounds.LastFeedback(), nullptr) << "a new ship is watched without a sound";
    const Voice* hit = nullptr;
    own->health = 80;
    Frame(nullptr, 0);
    hit = sounds.LastFeedback();
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(hit->IsPlaying());
    ownGame->slotCount[0][2] = 1;
    Frame(nullptr, 0);
    const Voice* pickUp = sounds.LastFeedback();
    ASSERT_NE(pickUp, nullptr);
    // A different voice shows that a new sound was started and the hit is not just reported again.
    EXPECT_NE(pickUp, hit);
    EXPECT_TRUE(pickUp->IsPlaying());
    own->targetFlag = TARGETF_HOLDS_LOCK;
    Frame(nullptr, 0);
    const Voice* lock = sounds.LastFeedback();
    ASSERT_NE(lock, nullptr);
    EXPECT_NE(lock, pickUp);
    EXPECT_TRUE(lock->IsPlaying());
}

TEST_F(EngineSoundTest, MenuClicksForAMoveAChangeAndAStart)
{
    sounds.LoadMenuSounds();
    const Voice* click = sounds.MenuVoice();
    ASSERT_NE(click, nullptr);
    EXPECT_FALSE(click->IsPlaying());
    float pitches[3] = {};
    int i = 0;
    for (auto kind : {ViewSounds::MENU_MOVE, ViewSounds::MENU_CHANGE, ViewSounds::MENU_START}) {
        // All kinds play on the same voice, so its pitch must be read before the next one changes
        // it.
        sounds.PlayMenu(kind);
        EXPECT_TRUE(click->IsPlaying()) << i;
        pitches[i++] = click->pitch;
    }
    // Three sounds a player tells apart.
    EXPECT_NE(pitches[0], pitches[1]);
    EXPECT_NE(pitches[1], pitches[2]);
    // The first and last need their own check, since two unequal neighbours could still leave them
    // equal.
    EXPECT_NE(pitches[0], pitches[2]);
}

} // namespace
