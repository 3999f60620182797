#pragma once

#include <Vexo/VexoApi.h>
#include <Utils/Point.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class CameraVexo;
class MaterialVexo;
class Model;
class Texture;
class XForm;

// How much of a particle property is held per particle. Each level adds one
// per-particle sequence to the ones below it.
enum PSysChannelUsage : int32_t {
    PSYSU_SHARED = 0,   // one shared value for all particles
    PSYSU_VALUE = 1,    // each particle has its own value
    PSYSU_VELOCITY = 2, // ... and its own velocity
    PSYSU_ACCEL = 3,    // ... and its own acceleration
};

// The codes of ParticleSysVexo::SetParams. Codes 1 to 6 make the system that
// kind; the others change one setting.
enum PSysCode : int {
    PSYS_NONE = 0,
    PSYS_EXPLODE = 1,
    PSYS_SMOKE = 2,
    PSYS_STARS = 3,
    PSYS_EXPLOSION = 4,
    PSYS_RAIL = 5,
    PSYS_FIRE = 6,
    PSYS_SETPOS = 7,
    PSYS_SETVELO = 8,
    PSYS_SETACCEL = 9,
    PSYS_SETBIRTHRATE = 10,
};

// One property of every particle of a system. The per-particle sequences
// hold exactly `count` entries while the usage reaches their level and are
// empty otherwise. A particle's value is its own value plus the shared value
// (the shared value is a common offset), or the shared value alone when the
// usage is PSYSU_SHARED. The fill values are what a new particle starts with.
template <class T> struct PSysChannel {
    PSysChannelUsage usage = PSYSU_SHARED;
    int32_t count = 0;
    std::vector<T> values;
    std::vector<T> velocities;
    std::vector<T> accels;
    T shared{};
    T sharedVelo{};
    T sharedAccel{};
    T fill{};
    T fillVelo{};
    T fillAccel{};

    bool HasValues() const { return usage >= PSYSU_VALUE; }
    bool HasVelocities() const { return usage >= PSYSU_VELOCITY; }
    bool HasAccels() const { return usage >= PSYSU_ACCEL; }

    T Get(int i) const
    {
        if (usage >= PSYSU_VALUE && i >= 0 && i < count)
            return values[i] + shared;
        return shared;
    }

    // Makes the sequences of the new usage exist (keeping what they held,
    // filling new entries) and empties the others.
    void SetUsage(PSysChannelUsage u)
    {
        usage = u;
        Fit(values, PSYSU_VALUE, fill);
        Fit(velocities, PSYSU_VELOCITY, fillVelo);
        Fit(accels, PSYSU_ACCEL, fillAccel);
    }

    // Cuts or extends the sequences that exist to n entries.
    void Resize(int n)
    {
        count = n;
        SetUsage(usage);
    }

    // Particle `from`'s entries replace particle `to`'s.
    void CopyOver(int to, int from)
    {
        if (usage >= PSYSU_VALUE)
            values[to] = values[from];
        if (usage >= PSYSU_VELOCITY)
            velocities[to] = velocities[from];
        if (usage >= PSYSU_ACCEL)
            accels[to] = accels[from];
    }

    // One time step: accelerations feed velocities, velocities feed values.
    void Integrate(float dt)
    {
        const int n = count;
        switch (usage) {
        case PSYSU_ACCEL:
            for (int i = 0; i < n; ++i) {
                velocities[i] += (accels[i] + sharedAccel) * dt;
                values[i] += (velocities[i] + sharedVelo) * dt;
            }
            break;
        case PSYSU_VELOCITY: {
            const T dv = sharedAccel * dt;
            for (int i = 0; i < n; ++i) {
                velocities[i] += dv;
                values[i] += (velocities[i] + sharedVelo) * dt;
            }
            break;
        }
        case PSYSU_VALUE: {
            sharedVelo += sharedAccel * dt;
            const T dp = sharedVelo * dt;
            for (int i = 0; i < n; ++i)
                values[i] += dp;
            break;
        }
        default:
            sharedVelo += sharedAccel * dt;
            shared += sharedVelo * dt;
            break;
        }
    }

private:
    void Fit(std::vector<T>& seq, PSysChannelUsage level, const T& with)
    {
        if (usage >= level)
            seq.resize(static_cast<size_t>(count), with);
        else
            std::vector<T>().swap(seq);
    }
};

// A set of particles, each with a position, a rotation (degrees about the
// viewing direction), a size and an age. Once per frame the owner calls
// Update, which integrates the channels, lets particles die of age and gives
// birth to new ones at the world origin of the emitter transform; Render
// draws each particle as a camera-facing square or a small model. The kinds
// preset the channels and the initial motion of new particles.
//
// A plain class embedded in its owner (a game object, the star field).
class VEXO_API ParticleSysVexo {
public:
    // The largest particle count a system holds; larger requests are
    // clamped. It is also the most a 16-bit count field can carry.
    static constexpr int MAX_PARTICLES = 65535;
    // The most particles one Update gives birth to. A longer stall or a tiny
    // birth interval drops the backlog instead of flooding the system.
    static constexpr int MAX_BIRTHS_PER_UPDATE = 1024;

    ParticleSysVexo();

    // Sets the count (clamped to 0..MAX_PARTICLES); new particles take the
    // fill values and age 0. A system with a kind re-initialises all its
    // particles after a change. The flag has no effect.
    void SetNumParticles(int n, bool keep);
    int GetNumParticles() const { return count; }
    void AddParticle();
    // The last particle takes particle i's place; the order of the others
    // changes. An index outside the particles does nothing.
    void DeleteParticle(int i);

    // Usages outside PSYSU_SHARED..PSYSU_ACCEL are ignored.
    void SetPosUsage(PSysChannelUsage u);
    void SetRotUsage(PSysChannelUsage u);
    void SetSizeUsage(PSysChannelUsage u);

    // The shared values.
    void SetPos(const Point3Vexo& p);
    void SetRot(float degrees);
    void SetSize(float s);
    // A particle's own value; ignored when the channel has no own values or
    // i is not a particle.
    void SetPos(int i, const Point3Vexo& p);
    void SetRot(int i, float degrees);
    void SetSize(int i, float s);
    // Own value plus shared value (the shared value alone without own
    // values or for an index outside the particles).
    Point3Vexo GetPos(int i) const;
    float GetRot(int i) const;
    float GetSize(int i) const;
    // Seconds since birth; 0 for an index outside the particles.
    float GetLife(int i) const;

    // No particles and no births to come: the effect is over.
    bool IsEmpty() const;

    // Chooses a kind (codes 1 to 6, restarting the particles) or changes one
    // setting (7 to 10); 0 clears the kind. Other codes, and a number or
    // vector that is not finite, change nothing.
    void SetParams(int code, float f, const Point3Vexo& v);
    // Gives the particles of a range their kind's start: first -1 is every
    // particle, last -1 the single particle first, otherwise [first, last).
    // The range is clipped to the particles.
    void InitParticles(int first, int last);
    // One frame of dt seconds; x (when given) is the owner's transform, whose
    // parent becomes the emitter. A frame time that is not finite changes
    // nothing.
    void Update(float dt, XForm* x);
    // Draws n particles from index 0 (0 or more than the count: all) in the
    // camera's space, with the model when given, else as textured squares.
    // Needs a render system and a camera.
    void Render(Model* model, CameraVexo* camera, XForm* x, Texture* texture, MaterialVexo* material,
                int n) const;

    int GetKind() const { return kind; }
    float GetBirthInterval() const { return birthInterval; }
    float GetMaxLife() const { return maxLife; }
    float GetBirthTimer() const { return birthTimer; }
    float GetKindParam() const { return kindParam; }
    const Point3Vexo& GetKindVector() const { return kindVector; }
    XForm* GetEmitter() const { return emitter; }
    const PSysChannel<Point3Vexo>& GetPosChannel() const { return posChannel; }
    const PSysChannel<float>& GetRotChannel() const { return rotChannel; }
    const PSysChannel<float>& GetSizeChannel() const { return sizeChannel; }

private:
    // Cuts or extends every per-particle sequence to n without touching the
    // particles that stay.
    void Resize(int n);
    void InitExplode(int begin, int end);
    void InitSmoke(int begin, int end);
    void InitStars(int begin, int end);
    void InitExplosion(int begin, int end);
    void InitRail(int begin, int end);
    void InitFire(int begin, int end);
    void AdvancePhase();
    void Twinkle(float dt);
    void WrapRotations();
    void Births(float dt);
    // The emitter's (right, front, up) frame applied to v.
    Point3Vexo EmitterVector(const Point3Vexo& v) const;

    int32_t count = 0;
    int32_t kind = PSYS_NONE;
    PSysChannel<Point3Vexo> posChannel;
    PSysChannel<float> rotChannel;
    PSysChannel<float> sizeChannel;
    std::vector<float> ages;
    float birthInterval = 0.0f; // seconds between births; 0: no births
    float maxLife = 0.0f;       // seconds; 0: particles never die of age
    float birthTimer = 0.0f;    // seconds accumulated towards the next birth
    float kindParam = 0.0f;
    Point3Vexo kindVector;
    XForm* emitter = nullptr; // not owned
};
