/*
 * Simulates and draws a particle system whose position, rotation and size live in three channels,
 * each holding either shared values or per-particle sequences, with a list of ages kept at the
 * same length. SetParams chooses a kind and its channel layout, and InitParticles hands a range of
 * particles to that kind's start routine. Each Update ages and removes particles, moves the
 * channels, refreshes the emitter and then adds births, so a newborn is first moved in the
 * following Update. Render reads the channels and draws a textured quad or a model per particle in
 * camera space. Indexes are not stable, because a removal moves the last particle into the gap.
 */
#include <Vexo/ParticleSys.h>

#include <Vexo/Camera.h>
#include <Vexo/Model.h>
#include <Vexo/RendSys.h>
#include <Vexo/Texture.h>
#include <Vexo/XForm.h>
#include <Utils/Profiler.h>
#include <Utils/RandomVexo.h>

#include <algorithm>
#include <cmath>

namespace {

// Spin of new particles, degrees per second.
constexpr float kSpinRange = 200.0f;
// Rail and fire: phase step per birth and the wrap point of the phase.
constexpr float kPhaseStep = 0.05f;
// At 0.05 per birth, one full turn of the rail spiral takes about 126 births.
constexpr float kPhaseWrap = 6.28f;
// Rail: radius of the spiral velocity around the emitter's front axis.
constexpr float kRailRadius = 50.0f;
// Stars: how fast a twinkling star fades and returns (size units per second),
// and the fraction of its full size it fades to.
constexpr float kTwinkleRate = 3.0f;
constexpr float kTwinkleLow = 0.3f;
// The two markers are negative so that they cannot be mistaken for a start age, which is zero or
// more while ages and kindParam are not negative.
constexpr float kTwinkleFading = -1.0f;
constexpr float kTwinkleReturning = -2.0f;

bool IsValidUsage(PSysChannelUsage u)
{
    // Relies on PSYSU_SHARED being the lowest enumerator and PSYSU_ACCEL the highest;
    // WrapRotations depends on the same ordering.
    return u >= PSYSU_SHARED && u <= PSYSU_ACCEL;
}

bool IsFinite(const Point3Vexo& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

float Draw(float a, float b)
{
    return RandomVexo::Uniform(a, b);
}

// Three draws in x, y, z order (the order matters for repeatable effects).
Point3Vexo DrawPoint(float a, float b)
{
    // Separate statements fix the order; C++ leaves the evaluation order of constructor arguments
    // in parentheses open.
    float x = Draw(a, b);
    float y = Draw(a, b);
    float z = Draw(a, b);
    return Point3Vexo(x, y, z);
}

// Unit length, or the x axis when v has no usable direction.
Point3Vexo UnitOrXAxis(Point3Vexo v)
{
    v.Normalize();
    // Covers both a vector still at zero after Normalize and one whose components became NaN or
    // infinite.
    if (v == Point3Vexo::zero || !IsFinite(v))
        return Point3Vexo::xAxis;
    return v;
}

void WrapAll(std::vector<float>& angles)
{
    // Most angles are already inside; only the others pay for the call.
    for (float& a : angles) {
        // Written as a negated range test so that a NaN, which fails both comparisons, also goes
        // to WrapAngle.
        if (!(a >= -180.0f && a <= 180.0f))
            a = HPRXForm::WrapAngle(a);
    }
}

} // namespace

ParticleSysVexo::ParticleSysVexo()
{
    sizeChannel.shared = 1.0f;
}

// Keeps the three channels and the ages in step with count. It gives newcomers age 0 but no
// kind-specific start, which callers must request through InitParticles.
void ParticleSysVexo::Resize(int n)
{
    count = n;
    posChannel.Resize(n);
    rotChannel.Resize(n);
    sizeChannel.Resize(n);
    ages.resize(static_cast<size_t>(n), 0.0f);
}

void ParticleSysVexo::SetNumParticles(int n, bool keep)
{
    (void)keep;
    // Out-of-range requests are clamped, so AddParticle at MAX_PARTICLES ends at the equality test
    // below and changes nothing.
    n = std::clamp(n, 0, MAX_PARTICLES);
    if (n == count)
        return;
    // With a kind set, a change of count restarts the whole system, living particles included.
    // Births calls Resize directly to avoid that.
    Resize(n);
    if (kind != PSYS_NONE)
        InitParticles(-1, -1);
}

void ParticleSysVexo::AddParticle()
{
    SetNumParticles(count + 1, true);
}

// Fills the gap with the last particle instead of shifting the rest. With five particles, deleting
// 1 moves particle 4 into slot 1 and leaves four, so callers that loop while deleting should go
// from the end.
void ParticleSysVexo::DeleteParticle(int i)
{
    if (i < 0 || i >= count)
        return;
    const int last = count - 1;
    if (i != last) {
        posChannel.CopyOver(i, last);
        rotChannel.CopyOver(i, last);
        sizeChannel.CopyOver(i, last);
        ages[i] = ages[last];
    }
    Resize(last);
}

void ParticleSysVexo::SetPosUsage(PSysChannelUsage u)
{
    if (IsValidUsage(u))
        posChannel.SetUsage(u);
}

void ParticleSysVexo::SetRotUsage(PSysChannelUsage u)
{
    if (IsValidUsage(u))
        rotChannel.SetUsage(u);
}

void ParticleSysVexo::SetSizeUsage(PSysChannelUsage u)
{
    if (IsValidUsage(u))
        sizeChannel.SetUsage(u);
}

void ParticleSysVexo::SetPos(const Point3Vexo& p)
{
    posChannel.shared = p;
}

void ParticleSysVexo::SetRot(float degrees)
{
    rotChannel.shared = degrees;
}

void ParticleSysVexo::SetSize(float s)
{
    sizeChannel.shared = s;
}

// Ignored unless the channel's usage gives particles their own values; the index check also covers
// an index left over from before a deletion.
void ParticleSysVexo::SetPos(int i, const Point3Vexo& p)
{
    if (posChannel.HasValues() && i >= 0 && i < count)
        posChannel.values[i] = p;
}

void ParticleSysVexo::SetRot(int i, float degrees)
{
    if (rotChannel.HasValues() && i >= 0 && i < count)
        rotChannel.values[i] = degrees;
}

void ParticleSysVexo::SetSize(int i, float s)
{
    if (sizeChannel.HasValues() && i >= 0 && i < count)
        sizeChannel.values[i] = s;
}

Point3Vexo ParticleSysVexo::GetPos(int i) const
{
    return posChannel.Get(i);
}

float ParticleSysVexo::GetRot(int i) const
{
    return rotChannel.Get(i);
}

float ParticleSysVexo::GetSize(int i) const
{
    return sizeChannel.Get(i);
}

// Returns the age reached so far, not the time remaining, and 0 for an index out of range.
float ParticleSysVexo::GetLife(int i) const
{
    return i >= 0 && i < count ? ages[i] : 0.0f;
}

bool ParticleSysVexo::IsEmpty() const
{
    // A system with no particles but a birth interval is not empty, since Update can still fill
    // it.
    return count == 0 && birthInterval == 0.0f;
}

// Codes either select a kind or change one setting. A case writes just the fields it lists, so
// others, such as maxLife, keep their earlier values. Explode, stars and explosion start the
// existing particles at once; smoke, rail and fire take f as the birth interval and leave the
// starting to Births.
void ParticleSysVexo::SetParams(int code, float f, const Point3Vexo& v)
{
    // Scripts and network commands hand these in; a NaN or infinity would
    // poison every particle it touched.
    if (!std::isfinite(f) || !IsFinite(v))
        return;
    switch (code) {
    case PSYS_NONE:
        // Existing particles keep moving and births continue; they just get no kind-specific
        // start.
        kind = PSYS_NONE;
        break;
    case PSYS_EXPLODE:
        kind = PSYS_EXPLODE;
        SetPosUsage(PSYSU_VELOCITY);
        SetRotUsage(PSYSU_VELOCITY);
        kindParam = f;
        kindVector = v;
        InitParticles(-1, -1);
        break;
    case PSYS_SMOKE:
        kind = PSYS_SMOKE;
        SetPosUsage(PSYSU_VELOCITY);
        SetRotUsage(PSYSU_VALUE);
        SetSizeUsage(PSYSU_VALUE);
        sizeChannel.shared = 0.5f;
        sizeChannel.sharedVelo = 4.0f;
        sizeChannel.fill = 1.0f;
        maxLife = 1.0f;
        kindVector = v;
        birthInterval = f;
        break;
    case PSYS_STARS:
        kind = PSYS_STARS;
        SetPosUsage(PSYSU_VALUE);
        // Chosen for its three sequences rather than for motion: the stars keep the current size
        // in values, the full size in velocities and the twinkle state in accels.
        SetSizeUsage(PSYSU_ACCEL);
        sizeChannel.shared = 0.0f;
        kindParam = f;
        InitParticles(-1, -1);
        break;
    case PSYS_EXPLOSION:
        kind = PSYS_EXPLOSION;
        SetPosUsage(PSYSU_VELOCITY);
        rotChannel.sharedVelo = 300.0f;
        sizeChannel.shared = 3.5f;
        // Shrinking from 3.5 at 7/3 per second reaches zero after 1.5 seconds.
        sizeChannel.sharedVelo = -7.0f / 3.0f;
        kindParam = f;
        kindVector = v;
        InitParticles(-1, -1);
        break;
    case PSYS_RAIL:
        kind = PSYS_RAIL;
        SetPosUsage(PSYSU_VELOCITY);
        SetRotUsage(PSYSU_VELOCITY);
        SetSizeUsage(PSYSU_VALUE);
        sizeChannel.shared = 0.0f;
        sizeChannel.fill = 1.0f;
        // A fill of 1 shrinking at 5/3 per second reaches zero at 0.6 seconds, which is the
        // maxLife set below.
        sizeChannel.sharedVelo = -5.0f / 3.0f;
        maxLife = 0.6f;
        kindVector = v;
        kindParam = 0.0f;
        birthInterval = f;
        break;
    case PSYS_FIRE:
        kind = PSYS_FIRE;
        SetPosUsage(PSYSU_VELOCITY);
        SetRotUsage(PSYSU_VELOCITY);
        SetSizeUsage(PSYSU_VALUE);
        sizeChannel.shared = 0.0f;
        sizeChannel.fill = 3.0f;
        // Over the 0.6 second life this takes 2 off the fill of 3, leaving 1.
        sizeChannel.sharedVelo = -10.0f / 3.0f;
        maxLife = 0.6f;
        kindVector = v;
        kindParam = 0.0f;
        birthInterval = f;
        break;
    case PSYS_SETPOS:
        posChannel.shared = v;
        break;
    case PSYS_SETVELO:
        posChannel.sharedVelo = v;
        break;
    case PSYS_SETACCEL:
        posChannel.sharedAccel = v;
        break;
    case PSYS_SETBIRTHRATE:
        birthInterval = f;
        break;
    default:
        break;
    }
}

void ParticleSysVexo::InitParticles(int first, int last)
{
    // 64-bit so that first + 1 cannot overflow.
    int64_t from = first, to = last;
    // A first of -1 selects all particles, and a last of -1 selects just the one at first;
    // otherwise the range is half-open. With 10 particles, (4, -1) gives 4 to 5 and (8, 20) is
    // clamped to 8 to 10.
    if (first == -1) {
        from = 0;
        to = count;
    } else if (last == -1) {
        to = from + 1;
    }
    from = std::clamp<int64_t>(from, 0, count);
    to = std::clamp<int64_t>(to, from, count);
    // An empty range still runs the kind's set-up (the explosion normalises
    // its axis even before it has particles).
    const int begin = static_cast<int>(from), end = static_cast<int>(to);

    switch (kind) {
    case PSYS_EXPLODE:
        InitExplode(begin, end);
        break;
    case PSYS_SMOKE:
        InitSmoke(begin, end);
        break;
    case PSYS_STARS:
        InitStars(begin, end);
        break;
    case PSYS_EXPLOSION:
        InitExplosion(begin, end);
        break;
    case PSYS_RAIL:
        InitRail(begin, end);
        break;
    case PSYS_FIRE:
        InitFire(begin, end);
        break;
    default:
        break;
    }
}

// Every draw is made whether or not the channel it feeds exists, so the
// generator advances the same way for every channel set-up; a value is only
// written into a sequence the channel has.

void ParticleSysVexo::InitExplode(int begin, int end)
{
    // A zero vector draws each velocity component from -n to n. Otherwise particles spray towards
    // d: for d = (0, 0, 1) and n = 100, x and y range over -100 to 100 and z over 25 to 100. Since
    // d is not normalised, its length scales the d and w parts.
    const float n = kindParam;
    const Point3Vexo d = kindVector;
    const bool velocities = posChannel.HasVelocities();
    const bool spins = rotChannel.HasVelocities();

    Point3Vexo u = Point3Vexo::xAxis, w;
    const bool everyDirection = d == Point3Vexo::zero;
    if (!everyDirection) {
        // Turns d's horizontal part by 90 degrees to get a perpendicular. A vertical d has no
        // horizontal part and keeps the x axis.
        if (d.x != 0.0f || d.y != 0.0f)
            u = Point3Vexo(-d.y, d.x, 0.0f);
        if (u.Normalize() == 0.0f || !IsFinite(u))
            u = Point3Vexo::xAxis;
        w = CrossProd(d, u);
    }
    for (int i = begin; i < end; ++i) {
        Point3Vexo velocity;
        if (everyDirection) {
            velocity = DrawPoint(-n, n);
        } else {
            float a = Draw(-n, n);
            float b = Draw(-n, n);
            float c = Draw(0.25f * n, n);
            velocity = u * a + w * b + d * c;
        }
        float spin = Draw(-kSpinRange, kSpinRange);
        if (velocities)
            posChannel.velocities[i] = velocity;
        if (spins)
            rotChannel.velocities[i] = spin;
    }
}

void ParticleSysVexo::InitSmoke(int begin, int end)
{
    const bool move = emitter && posChannel.HasValues();
    const Point3Vexo offset = emitter ? EmitterVector(kindVector) : Point3Vexo();
    const bool angles = rotChannel.HasValues();
    for (int i = begin; i < end; ++i) {
        // Added, not assigned, because Births has already put the newborn at the emitter's origin.
        if (move)
            posChannel.values[i] += offset;
        float angle = Draw(-kSpinRange, kSpinRange);
        if (angles)
            rotChannel.values[i] = angle;
    }
}

void ParticleSysVexo::InitStars(int begin, int end)
{
    const bool states = sizeChannel.HasAccels();
    for (int i = begin; i < end; ++i) {
        // The first twinkle starts at a random age up to kindParam, which keeps the stars from
        // blinking together.
        float next = Draw(0.0f, kindParam);
        if (states) {
            sizeChannel.accels[i] = next;
            // Remembers the present size as the full size that Twinkle returns to, so sizes need
            // to be in place before this runs.
            sizeChannel.velocities[i] = sizeChannel.values[i];
        }
    }
}

void ParticleSysVexo::InitExplosion(int begin, int end)
{
    // Stored back normalised, so kindParam alone sets the speeds.
    kindVector = UnitOrXAxis(kindVector);
    const Point3Vexo v = kindVector;
    Point3Vexo u = Point3Vexo::xAxis;
    if (v.x != 0.0f || v.y != 0.0f)
        u = UnitOrXAxis(Point3Vexo(v.y, -v.x, 0.0f));
    const bool velocities = posChannel.HasVelocities();
    // The first half of the system is a fast disc in the plane of u and v,
    // the rest a slower cloud.
    const int fastBelow = end / 2;
    // With 40 particles started together, 0 to 19 get speed 3 * kindParam and 20 to 39 get
    // kindParam; normalising each direction makes the speed equal within a group.
    for (int i = begin; i < end; ++i) {
        Point3Vexo velocity;
        if (i < fastBelow) {
            float a = Draw(-100.0f, 100.0f);
            float b = Draw(-100.0f, 100.0f);
            velocity = UnitOrXAxis(u * a + v * b) * (3.0f * kindParam);
        } else {
            velocity = UnitOrXAxis(DrawPoint(-100.0f, 100.0f)) * kindParam;
        }
        if (velocities)
            posChannel.velocities[i] = velocity;
    }
}

void ParticleSysVexo::InitRail(int begin, int end)
{
    // Without an emitter there are no axes to build a velocity from, so nothing is drawn and the
    // phase stays put.
    if (!emitter)
        return;
    const Point3Vexo d = kindVector;
    const Point3Vexo offset = EmitterVector(d);
    const Point3Vexo& right = emitter->GetRightDir();
    const Point3Vexo& front = emitter->GetFrontDir();
    const Point3Vexo& up = emitter->GetUpDir();
    for (int i = begin; i < end; ++i) {
        const float phase = kindParam;
        // The phase turns the sideways push around the front axis: at phase 0 it is 50 to the
        // right, a quarter turn later 50 upwards. Successive births therefore trace a spiral.
        Point3Vexo velocity = right * (d.x + kRailRadius * std::cos(phase)) + front * d.y +
                              up * (d.z + kRailRadius * std::sin(phase));
        float spin = Draw(-kSpinRange, kSpinRange);
        if (posChannel.HasValues())
            posChannel.values[i] += offset;
        if (posChannel.HasVelocities())
            posChannel.velocities[i] = velocity;
        if (rotChannel.HasVelocities())
            rotChannel.velocities[i] = spin;
        AdvancePhase();
    }
}

void ParticleSysVexo::InitFire(int begin, int end)
{
    if (!emitter)
        return;
    const Point3Vexo d = kindVector;
    const Point3Vexo& right = emitter->GetRightDir();
    const Point3Vexo& front = emitter->GetFrontDir();
    const Point3Vexo& up = emitter->GetUpDir();
    for (int i = begin; i < end; ++i) {
        // Forward speed varies by 40 between particles: a d.y of 20 gives 30 to 70.
        float speed = Draw(10.0f + d.y, 50.0f + d.y);
        float spin = Draw(-kSpinRange, kSpinRange);
        if (posChannel.HasVelocities())
            posChannel.velocities[i] = right * d.x + front * speed + up * d.z;
        if (rotChannel.HasVelocities())
            rotChannel.velocities[i] = spin;
        AdvancePhase();
    }
}

void ParticleSysVexo::AdvancePhase()
{
    // SetParams starts the phase at 0 and a step is far smaller than the wrap point, so one
    // subtraction keeps it below kPhaseWrap.
    kindParam += kPhaseStep;
    if (kindParam >= kPhaseWrap)
        kindParam -= kPhaseWrap;
}

// Turns a vector given as right, front and up amounts into world axes. Callers must check that
// emitter is set, as it is dereferenced here.
Point3Vexo ParticleSysVexo::EmitterVector(const Point3Vexo& v) const
{
    return emitter->GetRightDir() * v.x + emitter->GetFrontDir() * v.y + emitter->GetUpDir() * v.z;
}

void ParticleSysVexo::Update(float dt, XForm* x)
{
    PROFILE_CALL(PROFILE_ENGINE, "ParticleSysVexo::Update");
    // A NaN or infinite frame time would turn every age and position into
    // NaN and make the birth loop endless.
    if (!std::isfinite(dt))
        return;
    if (count == 0 && birthInterval == 0.0f)
        return;

    // A maxLife of zero means particles never expire; they still age, because twinkling and
    // animated textures use the age.
    if (maxLife != 0.0f) {
        // Backwards, so the particle moved into a freed slot is one already
        // aged this frame.
        for (int i = count - 1; i >= 0; --i) {
            ages[i] += dt;
            if (ages[i] >= maxLife)
                DeleteParticle(i);
        }
    } else {
        for (float& age : ages)
            age += dt;
    }

    posChannel.Integrate(dt);
    // The stars' velocities and accels hold full sizes and states, which Integrate would apply as
    // motion.
    if (kind == PSYS_STARS)
        Twinkle(dt);
    else
        sizeChannel.Integrate(dt);
    rotChannel.Integrate(dt);
    WrapRotations();

    if (x) {
        // Looked up anew from x in each Update that gets one, ahead of Births, which reads its
        // position. Losing the parent clears the interval, so births stay off until a new one is
        // set.
        emitter = x->GetParent();
        if (!emitter)
            birthInterval = 0.0f;
    }
    Births(dt);
}

// Steps each star through waiting, fading and returning. A star of full size 1 falls to 0.3 in
// about 0.23 seconds and takes as long to grow back.
void ParticleSysVexo::Twinkle(float dt)
{
    if (!sizeChannel.HasAccels())
        return;
    std::vector<float>& size = sizeChannel.values;
    std::vector<float>& full = sizeChannel.velocities;
    std::vector<float>& state = sizeChannel.accels;
    for (int i = 0; i < count; ++i) {
        if (state[i] == kTwinkleFading) {
            size[i] -= kTwinkleRate * dt;
            if (size[i] <= kTwinkleLow * full[i]) {
                size[i] = kTwinkleLow * full[i];
                state[i] = kTwinkleReturning;
            }
        } else if (state[i] == kTwinkleReturning) {
            size[i] += kTwinkleRate * dt;
            if (size[i] >= full[i]) {
                size[i] = full[i];
                // Schedules the next twinkle: at age 4 with kindParam 2, it starts at an age
                // between 4 and 6.
                state[i] = ages[i] + Draw(0.0f, kindParam);
            }
        } else if (state[i] < ages[i]) {
            // Any other state is the age at which the next twinkle starts.
            state[i] = kTwinkleFading;
        }
    }
}

void ParticleSysVexo::WrapRotations()
{
    const PSysChannelUsage u = rotChannel.usage;
    // Per-particle angles are wrapped only when something moves them, so fixed ones skip the loop
    // and the shared angle is wrapped instead.
    const bool ownMoves =
        u >= PSYSU_VELOCITY ||
        (u == PSYSU_VALUE && (rotChannel.sharedVelo != 0.0f || rotChannel.sharedAccel != 0.0f));
    if (ownMoves)
        WrapAll(rotChannel.values);
    else
        rotChannel.shared = HPRXForm::WrapAngle(rotChannel.shared);
}

void ParticleSysVexo::Births(float dt)
{
    // A zero interval means no births; the negated test also turns away negative and NaN
    // intervals, which would break the loop below.
    if (!(birthInterval > 0.0f))
        return;
    // Leftover time carries over, keeping the rate independent of the frame rate. With an interval
    // of 0.1 and a dt of 0.25, two are born and 0.05 remains.
    birthTimer += dt;
    const int oldCount = count;
    const bool placeAtEmitter = emitter && posChannel.HasValues();
    const Point3Vexo origin = emitter ? emitter->GetWorldOrigin() : Point3Vexo();
    int born = 0;
    // New particles are added without re-initialising the living ones: only
    // the newborn get their kind's start below.
    while (birthTimer > birthInterval && born < MAX_BIRTHS_PER_UPDATE && count < MAX_PARTICLES) {
        Resize(count + 1);
        // Must come before InitParticles, since smoke and rail add their offset to this position.
        if (placeAtEmitter)
            posChannel.values[count - 1] = origin;
        birthTimer -= birthInterval;
        ++born;
    }
    if (birthTimer > birthInterval) {
        // Capped: drop the backlog but keep the phase towards the next birth.
        birthTimer = std::fmod(birthTimer, birthInterval);
        // fmod of an infinite timer gives NaN, which would block births from then on.
        if (!std::isfinite(birthTimer))
            birthTimer = 0.0f;
    }
    if (count > oldCount)
        InitParticles(oldCount, count);
}

void ParticleSysVexo::Render(Model* model, CameraVexo* camera, XForm* x, Texture* texture,
                             MaterialVexo* material, int n) const
{
    PROFILE_CALL(PROFILE_ENGINE, "ParticleSysVexo::Render");
    RenderSystem* rs = RenderSystem::instance;
    if (!rs || !camera || !camera->GetXForm())
        return;

    // Particles are placed in camera space, facing the eye.
    rs->PushXForm(nullptr);
    rs->ResetModelTransform();

    Point3Vexo centre;
    // With a parent, particles already hold world positions, as Births places them at the
    // emitter's world origin, so nothing is added. Without one, they are relative to x.
    if (x)
        centre = x->GetParent() ? Point3Vexo() : x->GetPos();
    else
        centre = camera->GetXForm()->GetWorldOrigin(); // the particles travel with the camera
    const float scale = x ? x->GetScale() : 1.0f;
    // Zero, a negative n or one above count draws all particles.
    const int drawn = n <= 0 || n > count ? count : n;
    const bool animated = texture && texture->IsAnimated();

    // A quad one unit wide, centred in the xz plane, so the scale applied below is its edge
    // length.
    static const float kCorners[4][3] = {
        {0.5f, 0.0f, 0.5f}, {-0.5f, 0.0f, 0.5f}, {-0.5f, 0.0f, -0.5f}, {0.5f, 0.0f, -0.5f}};
    static const float kTexCoords[4][2] = {{1.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}};

    for (int i = 0; i < drawn; ++i) {
        const Point3Vexo q = camera->TransformToCamera(GetPos(i) + centre);
        rs->PushXForm(nullptr);
        rs->Translate(q);
        // The quad has no depth along y, so turning about that axis spins it in its own plane and
        // keeps it facing the eye.
        rs->Rotate(Point3Vexo::yAxis, GetRot(i));
        const float size = GetSize(i) * scale;
        if (size != 1.0f)
            rs->ScaleUniform(size);
        // Set before each draw because the particles share one texture; its time follows the
        // particle's own age.
        if (animated)
            texture->SetTime(ages[i]);
        if (model) {
            model->Render(camera, nullptr, nullptr, texture, material);
        } else {
            rs->SetTexture(texture, 0, nullptr);
            rs->BeginDraw(PRIM_TRI_FAN);
            for (int c = 0; c < 4; ++c) {
                rs->TexCoord2(kTexCoords[c]);
                rs->Vertex3(kCorners[c]);
            }
            rs->EndDraw();
        }
        rs->PopXForm();
    }
    camera->AddStatParticles(count);
    rs->PopXForm();
}
