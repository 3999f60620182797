// The replay engine: turns pattern rows into per-channel pitch, volume and
// panning, tick by tick, and hands the results to the voices.
#include "MusicEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Bit 0 of the module flags selects linear periods, where a semitone is 64 units everywhere.
// Otherwise periods are inversely proportional to the frequency. TargetPeriod, the arpeggio and
// Frequency must agree on this choice.
bool LinearTable(const MusicModule& m)
{
    return (m.flags & 1) != 0;
}

// 64 positions make a full cycle, and the sign is dropped: positions 16 and -16 both give 256.
// Callers take the direction from the sign of the position.
int Sine256(int position)
{
    return int(std::fabs(256.0 * std::sin(position * kPi / 32.0)));
}

// Waveforms of vibrato and tremolo over the positions -32 ... 31.
int Waveform(int shape, int position)
{
    // Only the low two bits select the shape. Shape 1 is a ramp whose size is 248 at position 31,
    // 7 at -1 and 255 at -32; shapes 2 and 3 are a constant 255.
    switch (shape & 3) {
    case 0:
        return Sine256(position);
    case 1:
        return position >= 0 ? 8 * position : 8 * -position - 1;
    default:
        return 255;
    }
}

// Only the upper end is checked, because the speeds added to a position are not negative: 30 + 5 =
// 35 becomes -29.
int WrapPosition(int position)
{
    while (position > 31)
        position -= 64;
    return position;
}

// Stands in when a channel has no valid instrument, so RowTick still finds a sample to point at
// and needs no null checks. It is built once and shared, so it must not be changed.
const MusicInstrument& EmptyInstrument()
{
    static const MusicInstrument empty = [] {
        MusicInstrument ins;
        ins.samples.fill(MusicEmptySample());
        return ins;
    }();
    return empty;
}

// Moves an envelope on by one tick.
void AdvanceEnvelope(MusicEnvelopeState& e, const std::array<MusicEnvelopePoint, kMusicEnvelopePoints>& pts,
                     int count, int type, int sustain, int loopStart, int loopEnd, bool keyOff)
{
    // The point index names the point being approached. Reaching its x starts the next segment
    // from that point's exact y, so rounding in the step cannot build up over several segments.
    if (e.point < count && e.tick == pts[size_t(e.point)].x) {
        if ((type & MusicEnv_Loop) && e.point == loopEnd) {
            e.point = loopStart;
            e.tick = pts[size_t(e.point)].x;
        }
        int y = pts[size_t(e.point)].y;
        if (e.point == count - 1) {
            e.value = y;
            e.finished = true;
            return;
        }
        // Returning without moving the tick makes the next call arrive here again, which holds the
        // value until the key is released.
        if ((type & MusicEnv_Sustain) && e.point == sustain && !keyOff) {
            e.value = y;
            return;
        }
        // The last point has returned above, so the following one exists.
        const MusicEnvelopePoint& next = pts[size_t(e.point) + 1];
        int dx = next.x - pts[size_t(e.point)].x;
        e.value16 = int64_t(y) << 16;
        // Values carry 16 fraction bits. From y 0 to y 64 over 16 ticks the step is 64 * 65536 /
        // 16 = 262144, which is 4 per tick. Two points with the same x give a step of 0 rather
        // than a division by zero.
        e.step = dx ? (int64_t(next.y) - y) * 65536 / dx : 0;
        e.point++;
    } else if (e.point < count) {
        e.value16 += e.step;
    }
    e.value = int(std::clamp<int64_t>(e.value16 >> 16, 0, 64));
    e.tick++;
}

} // namespace

// The period halves with every octave: note 48 gives 1712 and note 60 gives 856. Finetune moves
// linearly towards the neighbouring note in 128ths of a semitone. For note 60 and finetune 64, the
// neighbour is 807, so the result is 856 - 49 * 64 / 128 = 832 after truncation.
int MusicPeriodOf(int realNote, int finetune)
{
    auto base = [](int n) { return int(13.375 * std::exp2((132 - n) / 12.0)); };
    // Notes far outside the table would overflow; the audible range ends well before.
    realNote = std::clamp(realNote, -24, 156);
    int p = base(realNote);
    if (finetune < 0 && realNote != 0)
        return p + (std::abs(finetune) * (p - base(realNote - 1))) / -128;
    return p + ((p - base(realNote + 1)) * finetune) / -128;
}

// The ramp covers the same time at any rate: 128 samples at 44100, 64 at 22050, and at least 1.
MusicEngine::MusicEngine(int rate) : rate(std::max(rate, 1)), rampLength(std::max(1, rate * 128 / 44100))
{
    ClearVoices();
}

void MusicEngine::ClearVoices()
{
    for (int i = 0; i < kMusicVoices; ++i) {
        voices[size_t(i)] = MusicVoice{};
        voices[size_t(i)].index = i;
    }
}

// The tick rate is bpm * 0.4 per second, so 125 bpm gives 50 ticks of 20 ms, or 882 samples at
// 44100. The floor of 32 is written back to the module. At least one sample per tick is needed, or
// the loop in Fill would not advance.
void MusicEngine::RecomputeSamplesPerTick()
{
    module->bpm = std::max(module->bpm, 32);
    module->samplesPerTick = std::max(1, int(1000.0 / (module->bpm * 0.4) * rate * 0.001));
}

// Passing null detaches the module, after which Fill produces silence. The voices and channels are
// reset in either case.
void MusicEngine::Start(MusicModule* m)
{
    module = m;
    // Voices may still hold samples of a module played before (and freed since).
    ClearVoices();
    for (int i = 0; i < kMusicMaxChannels; ++i) {
        channels[size_t(i)] = MusicChannel{};
        channels[size_t(i)].index = i;
        // Each channel drives the voice with its own index and keeps it for the whole playback.
        channels[size_t(i)].voice = &voices[size_t(i)];
        channels[size_t(i)].sample = MusicEmptySample();
    }
    cellsOfRow = nullptr;
    if (!m)
        return;
    // -1 means that no jump is pending. Any other value is taken over by Tick at the start of the
    // next row.
    m->nextRow = -1;
    m->nextOrder = -1;
    m->globalVolume = 64;
    m->globalVolumeSlide = 0;
    m->speed = m->defaultTempo;
    m->row = 0;
    m->order = 0;
    m->tick = 0;
    m->patternDelay = 0;
    // With nothing left to play, the first Fill runs a tick before it mixes, so the first row is
    // heard from the first sample.
    m->samplesLeft = 0;
    m->bpm = m->defaultBpm;
    RecomputeSamplesPerTick();
}

int MusicEngine::NextOrderAfter(int order) const
{
    int next = order + 1;
    return next >= module->songLength ? module->restartPosition : next;
}

const MusicPattern& MusicEngine::PatternAt(int order) const
{
    return module->patterns[module->orders[size_t(order)]];
}

// Returns null for an index outside the module's instruments, for example the -1 a channel could
// hold before any instrument was set, so callers must handle null.
MusicInstrument* MusicEngine::InstrumentOf(const MusicChannel& c) const
{
    if (c.instrument >= 0 && c.instrument < int(module->instruments.size()))
        return &module->instruments[size_t(c.instrument)];
    return nullptr;
}

// Mixing stops at tick boundaries so that changes land on the exact sample. With 882 samples per
// tick, a request for 1000 frames mixes 882, runs a tick and mixes 118 more. The remaining 764
// stay in samplesLeft for the next call, so the block size does not alter the timing.
void MusicEngine::Fill(float* mix, int16_t* out, int frames)
{
    std::fill(mix, mix + size_t(frames) * 2, 0.0f);
    if (module) {
        int done = 0;
        while (done < frames) {
            if (module->samplesLeft <= 0) {
                Tick();
                module->samplesLeft = module->samplesPerTick;
            }
            int n = std::min(module->samplesLeft, frames - done);
            Mix(mix + size_t(done) * 2, n);
            module->samplesLeft -= n;
            done += n;
        }
    }
    if (!out)
        return;
    for (size_t i = 0; i < size_t(frames) * 2; ++i) {
        // Clamping comes first because converting an out-of-range value to int16_t would not
        // saturate.
        float v = std::clamp(mix[i], -32768.0f, 32767.0f);
        out[i] = int16_t(std::lrint(v));
    }
}

// Tick 0 reads a new row and later ticks continue its effects. Jumps requested by effects are only
// noted in nextRow and nextOrder, so every channel finishes the current row before the position
// changes.
void MusicEngine::Tick()
{
    MusicModule& m = *module;
    if (m.tick == 0 || !cellsOfRow) {
        if (m.nextOrder != -1) {
            m.order = m.nextOrder;
            m.nextOrder = -1;
        }
        if (m.nextRow != -1) {
            m.row = m.nextRow;
            m.nextRow = -1;
        }
        // A break into a shorter pattern starts the order after it instead.
        if (m.row >= PatternAt(m.order).rows) {
            m.row = 0;
            m.order = NextOrderAfter(m.order);
        }
        const MusicPattern& pattern = PatternAt(m.order);
        const uint8_t* rowCells = &pattern.cells[size_t(m.row) * m.channelCount * kMusicCellBytes];
        // Kept apart from m.row so that a loop start on a later channel records the real row, even
        // if an earlier channel has already moved m.row back.
        int row = m.row;
        // The pattern loop may move m.row; the ticks of this row keep its cells.
        cellsOfRow = rowCells;
        bool rowJumped = false;
        for (int ch = 0; ch < m.channelCount; ++ch)
            RowTick(channels[size_t(ch)], rowCells + ch * kMusicCellBytes, row, rowJumped);
        // Runs only if no effect chose a row. A pattern loop has set m.row to one before its
        // start, so adding 1 lands on the start itself.
        if (m.nextRow == -1) {
            int next = m.row + 1;
            if (next >= pattern.rows) {
                m.nextOrder = NextOrderAfter(m.order);
                m.nextRow = 0;
            } else {
                m.nextRow = next;
            }
        }
    } else {
        for (int ch = 0; ch < m.channelCount; ++ch)
            OtherTick(channels[size_t(ch)], cellsOfRow + ch * kMusicCellBytes);
    }
    m.tick++;
    // A row lasts speed ticks plus the delay. At speed 6 with a delay of 2 rows, patternDelay is
    // 12 and the row takes 18 ticks. The delay is cleared here so that it covers one row only.
    if (m.tick >= m.speed + m.patternDelay) {
        m.tick = 0;
        m.patternDelay = 0;
    }
}

// Resets what an instrument number in a row, or the start of a delayed note, brings back to the
// sample's defaults. It touches neither the period nor the trigger flag; the callers handle those.
void MusicEngine::RestartNote(MusicChannel& c)
{
    c.volume = c.sample->volume;
    c.panning = c.sample->panning;
    // 64 is full volume, and 32 is the centre that VoiceUpdate subtracts from the panning
    // envelope, so both values are neutral if the envelopes are off.
    c.volEnv = MusicEnvelopeState{0, 0, 64, int64_t(64) << 16, 0, false};
    c.panEnv = MusicEnvelopeState{0, 0, 32, int64_t(32) << 16, 0, false};
    c.keyOff = false;
    c.fadeVolume = 65536;
    c.autoVibPosition = 0;
    c.autoVibSweep = 0;
    // Each nibble of waveControl serves one effect. A value of 4 or more keeps the waveform
    // running across notes instead of restarting it.
    if ((c.waveControl & 0x0F) < 4)
        c.vibPosition = 0;
    if ((c.waveControl >> 4) < 4)
        c.tremPosition = 0;
    c.tremorCount = 0;
    c.flags |= kFlagVolume | kFlagPanning;
}

// Linear periods fall by 64 per semitone, or 768 per octave, and 128 finetune units make one
// semitone. Note 48 without finetune gives 7680 - 3072 = 4608, the period that Frequency turns
// into 8363 Hz.
int MusicEngine::TargetPeriod(int realNote, int finetune) const
{
    if (LinearTable(*module))
        return 7680 - 64 * realNote - finetune / 2;
    return MusicPeriodOf(realNote, finetune);
}

// The order matters. Defaults from the instrument come first, so the volume column and then the
// effect can override them. Envelopes run before the effect so that effect 21 can replace their
// position, and the voice is updated once everything is settled.
void MusicEngine::RowTick(MusicChannel& c, const uint8_t* cell, int row, bool& rowJumped)
{
    int note = cell[0], instrument = cell[1], volumeByte = cell[2], fx = cell[3], param = cell[4];
    // The volume column's tone portamento glides like effects 3 and 5 do.
    bool porta = fx == 3 || fx == 5 || (volumeByte >> 4) == 15;
    bool playsNote = note != 0 && note != 255;

    // During tone portamento the channel keeps its instrument, note and sample. The new note only
    // sets the target period, and an instrument number still restores the old sample's volume and
    // panning.
    if (!porta) {
        if (instrument)
            c.instrument = instrument - 1;
        if (playsNote)
            c.note = note - 1;
    }
    MusicInstrument* ins = InstrumentOf(c);
    const MusicInstrument& source = ins ? *ins : EmptyInstrument();
    if (!porta) {
        uint8_t slot = source.noteMap[size_t(c.note)];
        c.sample = slot < kMusicSamplesPerInstrument ? source.samples[slot] : MusicEmptySample();
    }

    // A tremolo that goes on keeps its level over the row's first tick, where
    // it does not step; one that stops leaves the volume where it stood.
    const bool tremoloGoesOn = c.lastEffect == 7 && fx == 7;
    if (c.lastEffect == 7 && fx != 7)
        c.volume += c.volumeDelta;
    // Taken before this row's note changes anything, so that a note delay can put the old sound
    // back.
    c.savedVolume = c.volume;
    c.savedPeriod = c.period;
    c.savedPanning = c.panning;
    c.lastEffect = fx;
    if (!tremoloGoesOn)
        c.volumeDelta = 0;
    c.flags = 0;

    // Notes count from 1 in the cell: 49 becomes 48, plus the sample's relative note. 0 is no note
    // and 255 is a key off.
    if (playsNote) {
        c.realNote = note - 1 + c.sample->relativeNote;
        c.targetPeriod = TargetPeriod(c.realNote, c.sample->finetune);
        if (!porta)
            c.period = c.targetPeriod;
        // Set for tone portamento as well. Effects 3 and 5 and the volume column's portamento
        // clear it again, so the sounding sample is not restarted.
        c.flags |= kFlagTrigger;
    }
    c.frequencyDelta = 0;
    c.flags |= kFlagFrequency | kFlagVolume;
    if (instrument)
        RestartNote(c);
    if (volumeByte)
        VolumeColumnRow(c, volumeByte);
    // This must follow RestartNote, which clears keyOff; otherwise an instrument number beside a
    // key off would cancel it.
    if (note == 255 || fx == 20)
        c.keyOff = true;
    Envelopes(c, ins);
    EffectRow(c, fx, param, volumeByte, row, rowJumped);
    AutoVibrato(c, ins);
    VoiceUpdate(c);
}

// Clearing the deltas first means that vibrato, arpeggio, tremolo and tremor last only as long as
// their effect sets them again. The period and the volume themselves remain.
void MusicEngine::OtherTick(MusicChannel& c, const uint8_t* cell)
{
    MusicInstrument* ins = InstrumentOf(c);
    c.volumeDelta = 0;
    c.frequencyDelta = 0;
    c.flags = 0;
    Envelopes(c, ins);
    if (cell[2])
        VolumeColumnOther(c, cell[2]);
    EffectOther(c, cell[3], cell[4]);
    AutoVibrato(c, ins);
    VoiceUpdate(c);
}

// Without a volume envelope a key off silences the channel at once. With one, the envelope leaves
// its sustain point and the fade lowers the volume each tick: a fadeout of 1024 takes 65536 to
// zero in 64 ticks.
void MusicEngine::Envelopes(MusicChannel& c, const MusicInstrument* ins)
{
    if (ins && (ins->volType & MusicEnv_On)) {
        if (!c.volEnv.finished) {
            AdvanceEnvelope(c.volEnv, ins->volEnv, ins->volPoints, ins->volType, ins->volSustain,
                            ins->volLoopStart, ins->volLoopEnd, c.keyOff);
            c.flags |= kFlagVolume;
        }
    } else if (c.keyOff) {
        c.volEnv.value = 0;
    }
    if (ins && (ins->panType & MusicEnv_On) && !c.panEnv.finished) {
        AdvanceEnvelope(c.panEnv, ins->panEnv, ins->panPoints, ins->panType, ins->panSustain,
                        ins->panLoopStart, ins->panLoopEnd, c.keyOff);
        c.flags |= kFlagPanning;
    }
    if (c.keyOff) {
        c.fadeVolume = std::max(0, c.fadeVolume - (ins ? ins->fadeout : 0));
        c.flags |= kFlagVolume;
    }
}

// Bytes 16 to 80 set the volume directly, so 48 means 32. Above that, the high nibble is the
// command and the low one its amount. Commands 6, 7, 13 and 14 also act in VolumeColumnOther, so
// at speed 6 they apply six times per row, while 8 and 9 act only here.
void MusicEngine::VolumeColumnRow(MusicChannel& c, int v)
{
    int h = v >> 4, l = v & 15;
    if (v >= 16 && v <= 80) {
        c.volume = v - 16;
        c.flags |= kFlagVolume;
        return;
    }
    switch (h) {
    case 6:
    case 8:
        c.volume = std::max(0, c.volume - l);
        c.flags |= kFlagVolume;
        break;
    case 7:
    case 9:
        c.volume = std::min(64, c.volume + l);
        c.flags |= kFlagVolume;
        break;
    case 10:
        c.vibSpeed = l;
        break;
    case 11:
        c.vibDepth = l;
        break;
    case 12:
        c.panning = 16 * l;
        c.flags |= kFlagPanning;
        break;
    // Panning may leave 0 to 255 here; VoiceUpdate limits it when it computes the gains.
    case 13:
        c.panning -= l;
        c.flags |= kFlagPanning;
        break;
    case 14:
        c.panning += l;
        c.flags |= kFlagPanning;
        break;
    // An amount of 0 keeps the earlier speed. Clearing the trigger lets the old sample glide on;
    // the movement itself happens on the later ticks.
    case 15:
        if (l)
            c.portaSpeed = 16 * l;
        c.flags &= ~kFlagTrigger;
        break;
    default:
        break;
    }
}

void MusicEngine::VolumeColumnOther(MusicChannel& c, int v)
{
    int h = v >> 4, l = v & 15;
    switch (h) {
    case 6:
        c.volume = std::max(0, c.volume - l);
        c.flags |= kFlagVolume;
        break;
    case 7:
        c.volume = std::min(64, c.volume + l);
        c.flags |= kFlagVolume;
        break;
    // The row's first tick only stores the depth, so this vibrato starts to sound on the second
    // tick.
    case 11:
        c.vibDepth = l;
        VibratoStep(c);
        c.vibPosition = WrapPosition(c.vibPosition + c.vibSpeed);
        break;
    case 13:
        c.panning -= l;
        c.flags |= kFlagPanning;
        break;
    case 14:
        c.panning += l;
        c.flags |= kFlagPanning;
        break;
    case 15:
        TonePortaStep(c);
        break;
    default:
        break;
    }
}

// The upward nibble wins if both are set: 0x48 raises the volume by 4 and ignores the 8.
void MusicEngine::VolumeSlide(MusicChannel& c)
{
    int x = c.volSlideMem >> 4, y = c.volSlideMem & 15;
    if (x)
        c.volume = std::min(64, c.volume + x);
    else
        c.volume = std::max(0, c.volume - y);
    c.flags |= kFlagVolume;
}

// The step is cut at the target, so the glide cannot overshoot and swing around it. From 4608 to
// 4544 at speed 5 the period goes 4588, 4568, 4548, 4544.
void MusicEngine::TonePortaStep(MusicChannel& c)
{
    if (c.period < c.targetPeriod)
        c.period = std::min(c.targetPeriod, c.period + 4 * c.portaSpeed);
    else if (c.period > c.targetPeriod)
        c.period = std::max(c.targetPeriod, c.period - 4 * c.portaSpeed);
    c.flags |= kFlagFrequency;
}

// The result is an offset, so the period returns to its own value once vibrato stops. Depth 8 at
// the sine's peak gives 8 * 256 / 32 = 64. Sizes are cut to multiples of 4, so very shallow parts
// become 0. The callers advance the position, because the first tick of a row must not.
void MusicEngine::VibratoStep(MusicChannel& c)
{
    int s = c.vibPosition;
    int delta = (c.vibDepth * Waveform(c.waveControl & 0x0F, s)) / 32;
    delta &= ~3;
    c.frequencyDelta = s >= 0 ? -delta : delta;
    c.flags |= kFlagFrequency;
}

// The delta is limited so that volume plus delta stays within 0 to 64: depth 8 at the sine's peak
// asks for 32, but a volume of 50 allows only 14. Unlike vibrato, shape 3 is a sine here.
void MusicEngine::TremoloStep(MusicChannel& c)
{
    int t = c.tremPosition;
    int shape = (c.waveControl >> 4) & 3;
    int v = shape == 3 ? Sine256(t) : Waveform(shape, t);
    int delta = (c.tremDepth * v) / 64;
    if (t < 0)
        c.volumeDelta = -std::clamp(delta, 0, std::max(0, c.volume));
    else
        c.volumeDelta = std::clamp(delta, 0, std::max(0, 64 - c.volume));
    c.tremPosition = WrapPosition(c.tremPosition + c.tremSpeed);
    c.flags |= kFlagVolume;
}

// Silence comes from a delta of minus the volume, so the channel's volume survives. The parameter
// 0x21 stores 3 and 2: counts 0 to 2 sound, 3 and 4 are silent, then the count restarts. It
// carries on across rows until RestartNote resets it.
void MusicEngine::TremorStep(MusicChannel& c)
{
    if (c.tremorCount >= c.tremorOn)
        c.volumeDelta = -c.volume;
    c.tremorCount++;
    if (c.tremorCount >= c.tremorOn + c.tremorOff)
        c.tremorCount = 0;
    c.flags |= kFlagVolume;
}

// Moves only the volume envelope, and does nothing if the instrument has none switched on. For
// points at x 0, 10 and 20, position 15 selects the segment from 10 to 20. If that falls from 64
// to 0, the value is 32 and the point being approached becomes 2. A position past the last point
// ends the envelope at its final value.
void MusicEngine::SetEnvelopePosition(MusicChannel& c, int pos)
{
    const MusicInstrument* ins = InstrumentOf(c);
    if (!ins || !(ins->volType & MusicEnv_On))
        return;
    int n = ins->volPoints;
    const auto& pts = ins->volEnv;
    int i = 0;
    while (i < n - 1 && pts[size_t(i) + 1].x < pos)
        ++i;
    MusicEnvelopeState& e = c.volEnv;
    if (i < n - 1) {
        int dx = pts[size_t(i) + 1].x - pts[size_t(i)].x;
        e.finished = false;
        e.tick = pos;
        e.step = dx ? (int64_t(pts[size_t(i) + 1].y) - pts[size_t(i)].y) * 65536 / dx : 0;
        e.value16 = (int64_t(pts[size_t(i)].y) << 16) + (int64_t(pos) - pts[size_t(i)].x) * e.step;
        e.value16 = std::clamp<int64_t>(e.value16, 0, int64_t(64) << 16);
        e.value = int(e.value16 >> 16);
        e.point = i + 1;
    } else {
        e.value = pts[size_t(std::max(n - 1, 0))].y;
        e.finished = true;
    }
}

// Handles what happens once, on the row's first tick: storing parameters, fine slides, jumps and
// tempo. For most effects with a memory, a parameter of 0 keeps the stored value, which
// EffectOther then uses on the later ticks.
void MusicEngine::EffectRow(MusicChannel& c, int fx, int param, int volumeByte, int row, bool& rowJumped)
{
    MusicModule& m = *module;
    int x = param >> 4, y = param & 15;
    switch (fx) {
    case 1:
        if (param)
            c.portaUpMem = param;
        break;
    case 2:
        if (param)
            c.portaDownMem = param;
        break;
    case 3:
        if (param)
            c.portaSpeed = param;
        c.flags &= ~(kFlagFrequency | kFlagTrigger);
        break;
    // Speed and depth are remembered separately, so a parameter with one zero nibble changes only
    // the other. The waveform is applied here, but its position does not advance.
    case 4:
        if (x)
            c.vibSpeed = x;
        if (y)
            c.vibDepth = y;
        VibratoStep(c);
        break;
    case 5:
        if (param)
            c.volSlideMem = param;
        c.flags &= ~(kFlagFrequency | kFlagTrigger);
        break;
    case 6:
        if (param)
            c.volSlideMem = param;
        VibratoStep(c);
        break;
    case 7:
        if (x)
            c.tremSpeed = x;
        if (y)
            c.tremDepth = y;
        break;
    case 8:
        c.panning = param;
        c.flags |= kFlagPanning;
        break;
    case 9:
        if (param)
            c.offsetMem = param;
        // The offset belongs to the note this row starts.
        if (c.flags & kFlagTrigger) {
            // The offset counts in units of 256 samples, so 4 starts at sample 1024. VoiceUpdate
            // uses it once at the trigger. An offset at or past the end of the sample silences the
            // channel instead of starting the note.
            int offset = c.offsetMem * 256;
            if (offset < c.sample->loopStart + c.sample->loopLength)
                c.voice->startOffset = offset;
            else {
                c.flags &= ~kFlagTrigger;
                c.flags |= kFlagStop;
            }
        }
        break;
    case 10:
        if (param)
            c.volSlideMem = param;
        break;
    case 11:
        m.nextRow = 0;
        m.nextOrder = param >= m.songLength ? 0 : param;
        // Tells a row break on a later channel to keep this order and choose only the row.
        rowJumped = true;
        break;
    case 12:
        c.volume = param;
        c.flags |= kFlagVolume;
        break;
    case 13: {
        // The parameter is read as two decimal digits: 0x25 means row 25. Results above 63 fall
        // back to row 0.
        int next = 10 * x + y;
        m.nextRow = next > 63 ? 0 : next;
        if (!rowJumped) {
            int order = m.order + 1;
            m.nextOrder = order >= m.songLength ? 0 : order;
        }
        break;
    }
    case 14:
        switch (x) {
        case 1:
            if (y)
                c.finePortaUpMem = y;
            c.period -= 4 * c.finePortaUpMem;
            break;
        case 2:
            if (y)
                c.finePortaDownMem = y;
            c.period += 4 * c.finePortaDownMem;
            break;
        case 4:
            c.waveControl = (c.waveControl & 0xF0) | y;
            break;
        case 5:
            // The empty sample is shared by all channels without a sound, so it must not be
            // altered.
            if (c.sample != MusicEmptySample())
                c.sample->finetune = int8_t(y);
            break;
        case 6:
            if (y == 0) {
                c.loopRow = row;
            } else {
                // The first visit stores the count and later visits lower it; a jump follows while
                // it is not zero. A count of 2 jumps back twice, so the section plays three times.
                // The count must return to 0 so that the next loop can start afresh.
                if (c.loopCount == 0)
                    c.loopCount = y;
                else
                    c.loopCount--;
                if (c.loopCount != 0)
                    m.row = c.loopRow - 1;
            }
            break;
        case 7:
            c.waveControl = (c.waveControl & 0x0F) | (y << 4);
            break;
        case 8:
            c.panning = 16 * y;
            c.flags |= kFlagPanning;
            break;
        case 10:
            if (y)
                c.fineVolMem = y;
            c.volume = std::min(64, c.volume + c.fineVolMem);
            c.flags |= kFlagVolume;
            break;
        case 11:
            if (y)
                c.fineVolMem = y;
            c.volume = std::max(0, c.volume - c.fineVolMem);
            c.flags |= kFlagVolume;
            break;
        case 13:
            // A delay of 0 ticks plays the note at once.
            if (y) {
                // Undoes the volume, period and panning already set by RowTick, so the old note
                // continues. The target period stays and the volume byte is kept, ready for
                // EffectOther to start the new note on tick y.
                c.volume = c.savedVolume;
                c.period = c.savedPeriod;
                c.panning = c.savedPanning;
                c.delayedVolumeByte = volumeByte;
                c.flags = 0;
            }
            break;
        case 14:
            m.patternDelay = m.speed * y;
            break;
        default:
            break;
        }
        break;
    case 15:
        // Below 32 the parameter is the number of ticks per row, from 32 up it is the bpm. Fill
        // reads samplesPerTick after Tick returns, so a new tempo already governs the current
        // tick.
        if (param < 32)
            m.speed = param;
        else {
            m.bpm = param;
            RecomputeSamplesPerTick();
        }
        break;
    case 16:
        m.globalVolume = std::min(64, param);
        c.flags |= kFlagVolume;
        break;
    case 17:
        if (param)
            c.globalSlideMem = param;
        break;
    case 21:
        SetEnvelopePosition(c, param);
        break;
    case 25:
        if (param)
            c.panSlideMem = param;
        c.flags |= kFlagPanning;
        break;
    case 27:
        if (param) {
            c.retrigVolume = x;
            c.retrigInterval = y;
        }
        break;
    case 29:
        if (param) {
            // The extra 1 gives each phase at least one tick, even for a zero nibble.
            c.tremorOn = x + 1;
            c.tremorOff = y + 1;
        }
        TremorStep(c);
        break;
    case 33:
        if (x == 1) {
            if (y)
                c.extraFineUpMem = y;
            // Moves by single period units, a quarter of the step that effect 14 uses for its fine
            // slides.
            c.period -= c.extraFineUpMem;
        } else if (x == 2) {
            if (y)
                c.extraFineDownMem = y;
            c.period += c.extraFineDownMem;
        }
        break;
    default:
        break;
    }
}

// Runs on every tick of a row but the first, so slides here happen speed - 1 times in a row
// without a pattern delay.
void MusicEngine::EffectOther(MusicChannel& c, int fx, int param)
{
    MusicModule& m = *module;
    int x = param >> 4, y = param & 15;
    switch (fx) {
    case 0:
        if (param) {
            // The phase cycles through the base note, x and y. With 0x47 at speed 6, ticks 1 to 5
            // play +4, +7, 0, +4 and +7, and tick 0 plays the base note.
            int phase = m.tick % 3;
            int semitones = phase == 1 ? x : phase == 2 ? y : 0;
            if (semitones) {
                if (LinearTable(m))
                    c.frequencyDelta = 64 * semitones;
                else
                    c.frequencyDelta = MusicPeriodOf(c.realNote + semitones, c.sample->finetune) -
                                       MusicPeriodOf(c.realNote, c.sample->finetune);
            }
            c.flags |= kFlagFrequency;
        }
        break;
    case 1:
        // The lower limit stops the upward slide before the period reaches zero.
        c.period = std::max(56, c.period - 4 * c.portaUpMem);
        c.frequencyDelta = 0;
        c.flags |= kFlagFrequency;
        break;
    case 2:
        c.period += 4 * c.portaDownMem;
        c.frequencyDelta = 0;
        c.flags |= kFlagFrequency;
        break;
    case 3:
        c.frequencyDelta = 0;
        TonePortaStep(c);
        break;
    case 4:
        VibratoStep(c);
        c.vibPosition = WrapPosition(c.vibPosition + c.vibSpeed);
        break;
    case 5:
        c.frequencyDelta = 0;
        TonePortaStep(c);
        VolumeSlide(c);
        break;
    case 6:
        VibratoStep(c);
        c.vibPosition = WrapPosition(c.vibPosition + c.vibSpeed);
        VolumeSlide(c);
        break;
    case 7:
        TremoloStep(c);
        break;
    case 10:
        VolumeSlide(c);
        break;
    case 14:
        if (x == 9) {
            // Testing y first avoids a remainder by zero. With y = 3 and speed 7 the sample
            // restarts on ticks 3 and 6.
            if (y && m.tick % y == 0)
                c.flags |= kFlagFrequency | kFlagVolume | kFlagTrigger;
        } else if (x == 12) {
            // Only the volume is cut. The sample keeps running, so a later volume command can make
            // it audible again.
            if (m.tick == y) {
                c.volume = 0;
                c.flags |= kFlagVolume;
            }
        } else if (x == 13 && y) {
            // Starts the note with the target period from RowTick. The volume column comes after
            // RestartNote so that it overrides the sample's volume. If the row ends before tick y,
            // the delayed note does not start.
            if (m.tick == y) {
                RestartNote(c);
                c.flags |= kFlagFrequency;
                c.period = c.targetPeriod;
                if (c.delayedVolumeByte)
                    VolumeColumnRow(c, c.delayedVolumeByte);
                c.flags |= kFlagTrigger;
            } else if (m.tick < y) {
                // The old note plays on untouched until the delayed one starts.
                c.flags = 0;
            }
        }
        break;
    case 17: {
        int gx = c.globalSlideMem >> 4, gy = c.globalSlideMem & 15;
        if (gx)
            m.globalVolume = std::min(64, m.globalVolume + gx);
        else
            m.globalVolume = std::max(0, m.globalVolume - gy);
        break;
    }
    case 25: {
        int px = c.panSlideMem >> 4, py = c.panSlideMem & 15;
        if (px)
            c.panning = std::min(255, c.panning + px);
        else
            c.panning = std::max(0, c.panning - py);
        c.flags |= kFlagPanning;
        break;
    }
    case 27:
        if (c.retrigInterval && m.tick % c.retrigInterval == 0) {
            int v = c.volume;
            // Actions 1 to 5 subtract and 9 to 13 add 1, 2, 4, 8 or 16; the others scale, such as
            // 6, which turns 48 into 32. Actions 0 and 8 leave the volume alone. The result is
            // limited to 0 to 64.
            switch (c.retrigVolume) {
            case 1:
                v -= 1;
                break;
            case 2:
                v -= 2;
                break;
            case 3:
                v -= 4;
                break;
            case 4:
                v -= 8;
                break;
            case 5:
                v -= 16;
                break;
            case 6:
                v = v * 2 / 3;
                break;
            case 7:
                v /= 2;
                break;
            case 9:
                v += 1;
                break;
            case 10:
                v += 2;
                break;
            case 11:
                v += 4;
                break;
            case 12:
                v += 8;
                break;
            case 13:
                v += 16;
                break;
            case 14:
                v = v * 3 / 2;
                break;
            case 15:
                v *= 2;
                break;
            default:
                break;
            }
            c.volume = std::clamp(v, 0, 64);
            if (c.retrigVolume != 0 && c.retrigVolume != 8)
                c.flags |= kFlagVolume;
            c.flags |= kFlagTrigger;
        }
        break;
    case 29:
        TremorStep(c);
        break;
    default:
        break;
    }
}

// Adds the instrument's own vibrato to any offset the effects have set, so it must run after them.
// Its position covers 256 steps and w stays within -64 to 64.
void MusicEngine::AutoVibrato(MusicChannel& c, const MusicInstrument* ins)
{
    if (ins && ins->vibDepth) {
        int a = c.autoVibPosition;
        int w;
        switch (ins->vibType & 3) {
        case 0:
            w = int(64.0 * std::sin(a * 2.0 * kPi / 256.0));
            break;
        case 1:
            w = a <= 127 ? 64 : -64;
            break;
        case 2:
            // Falls from 0 to -63 at position 127, jumps to 64 at 128 and falls back to 0. The
            // default case is its mirror image, rising first.
            w = (128 - ((a + 128) % 256)) / 2;
            break;
        default:
            w = (128 - ((384 - a) % 256)) / 2;
            break;
        }
        w *= ins->vibDepth;
        // The sweep fades the vibrato in, one step per tick. With depth 8 the full swing is 64 * 8
        // >> 6 = 8 units, and halfway through the sweep it is 4. A sweep of 0 gives full depth at
        // once and avoids a division by zero.
        if (ins->vibSweep)
            w = w * c.autoVibSweep / ins->vibSweep;
        c.frequencyDelta += w >> 6;
        if (c.autoVibSweep < ins->vibSweep)
            c.autoVibSweep++;
        c.autoVibPosition = (a + ins->vibRate) & 255;
    }
    // Set even without auto vibrato, so the pitch is worked out again each tick and an offset that
    // OtherTick cleared does not linger.
    c.flags |= kFlagFrequency;
}

// For note 48, the linear period 4608 gives 8363 Hz and the table period 1712 gives 14317056 /
// 1712 = 8362. A positive delta raises the pitch in linear mode but lengthens the period, and so
// lowers it, in table mode. A period of zero keeps the current frequency.
int MusicEngine::Frequency(const MusicChannel& c, int current) const
{
    double f;
    if (LinearTable(*module)) {
        f = 8363.0 * std::exp2(double(4608 - int64_t(c.period) + c.frequencyDelta) / 768.0);
    } else {
        int64_t p = int64_t(c.period) + c.frequencyDelta;
        if (p == 0)
            return current;
        f = double(14317056 / p);
    }
    // The negated test also catches negative results, which come from periods below zero, and NaN.
    if (!(f >= 100.0))
        return 100;
    if (f > kMusicMaxFrequency)
        return kMusicMaxFrequency;
    return int(f);
}

// Turns the channel's state into voice settings, redoing only what the flags ask for. The trigger
// comes first and the stop last, so a stop overrides whatever was set before it.
void MusicEngine::VoiceUpdate(MusicChannel& c)
{
    MusicVoice& v = *c.voice;
    const MusicModule& m = *module;
    // Periods stay in a range where the pitch formulas cannot overflow.
    c.period = std::clamp(c.period, -(1 << 20), 1 << 20);
    c.panning = std::clamp(c.panning, -(1 << 20), 1 << 20);
    c.volume = std::clamp(c.volume, 0, 255);

    if (c.flags & kFlagTrigger) {
        // A sample without data leaves the voice empty, so there is nothing for it to play.
        v.sample = c.sample->length > 0 ? c.sample : nullptr;
        if (v.startOffset >= c.sample->loopStart + c.sample->loopLength)
            v.startOffset = 0;
        v.direction = 1;
        // Positions carry 32 fraction bits. The offset is cleared after use, so a later retrigger
        // starts at the beginning of the sample.
        v.position = int64_t(v.startOffset) << 32;
        v.startOffset = 0;
        v.currentA = v.currentB = 0.0f;
        v.rampGainA = v.rampGainB = -1;
        v.rampLeft = 0;
    }
    // Gain A feeds the first (left) sample of a frame, gain B the second
    // (right): panning 0 is hard left and 255 hard right, as modules mean it.
    auto gains = [&v]() {
        // The two gains share the volume: volume 100 at panning 128 gives 49 on the left and 50 on
        // the right. They depend on both values, so a change of either one runs this again.
        v.gainA = v.volume * (255 - v.panning) / 255;
        v.gainB = v.volume * v.panning / 255;
    };
    // A change of the global volume reaches every channel, not only the one
    // whose effect changed it.
    if ((c.flags & kFlagVolume) || c.appliedGlobalVolume != m.globalVolume) {
        int volume = std::max(0, c.volume + c.volumeDelta);
        // The largest regular product, 64 * 64 * 65536 * 64, equals the divisor, so full volume
        // gives 127.5, cut to 127. Half the channel volume gives 63.
        double product = double(volume) * c.volEnv.value * c.fadeVolume * m.globalVolume;
        v.volume = std::clamp(int(product * 127.5 / 17179869184.0), 0, 127);
        c.appliedGlobalVolume = m.globalVolume;
        gains();
    }
    if (c.flags & kFlagPanning) {
        int pan = std::clamp(c.panning, 0, 255);
        // The envelope's reach shrinks towards the sides. At panning 128 the factor is 4, so
        // envelope values 0 to 64 cover the full width; at 0 or 255 the factor is 0 and the
        // channel does not move.
        int final = pan + ((128 - std::abs(pan - 128)) / 32) * (c.panEnv.value - 32);
        v.panning = std::clamp(final, 0, 255);
        gains();
    }
    if (c.flags & kFlagFrequency) {
        v.frequency = Frequency(c, v.frequency);
        // The step is the distance in the sample per output frame, with 32 fraction bits: 22050 Hz
        // at a rate of 44100 gives 0.5, stored as 2^31.
        v.step = (int64_t(v.frequency) << 32) / rate;
    }
    if (c.flags & kFlagStop) {
        v.sample = nullptr;
        v.position = 0;
    }
}
