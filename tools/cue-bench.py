#!/usr/bin/python3
"""Cue detection benchmark: generated guide stems scored against `kestrova cues detect`.

Every stem is a song of spoken section cues one bar before their sections, a count-in
before the first section, counts on the beats after some announcements and a few
performance cues, spoken by espeak-ng (the stock guide voice and other voices, speeds and
pitches), with pink noise mixed in at a set SNR (speech power over its spoken stretches
against noise power), written as WAV or M4A at 44.1 or 48 kHz. The exact onset of every
spoken cue is known, so each engine's output is scored for:

  sections <=50 ms / <=200 ms  share of section cues found with their own name that close
  false                        cues reported where nothing was said, or a wrong name on a
                               count or performance cue
  confusions                   a wrong name reported on a spoken section cue; "count" of
                               them are a count word said for a numbered section
  speed                        seconds of guide per CPU second of the detection (x CPU) and per
                               second waited for it (x wall)

  misnamed                     spoken cues (sections and performance cues) the engine reports
                               under another cue's name

  on phrases                   cues reported on words that name no cue (with --phrases)
  perf found                   spoken performance cues reported with their own name within 0.2 s

With --phrases every stem also says words that name no cue, one in each section where nothing
else is said (PHRASES: each set its own words, some sounding like a cue), kept in stems of
their own ("<case>-talk").

With --lanes each stem also becomes a MultiTracks download (the stem as its guide, locators at
its sections) that `kestrova build` builds without --speech: the lane a musician gets by
default is scored per voice group, clean and noisy, for spoken performance cues found (name and
beat within one beat), cues not said (no cue of that name spoken within one beat; the count-in
aside, which the sections place), those of them on words that name no cue, performance cues the
lane and `cues detect` disagree on, and the build's CPU time per minute of guide. With --lanes
both (the default) it is built with --speech too, and the two lanes are scored per voice group
for:

  perf found                   spoken performance cues in the speech lane (name and beat within
                               one beat)
  added                        cues of the speech lane that the lane without speech lacks and
                               that were not spoken there (no cue of that name within one beat)
  lost                         cues of the lane without speech that the speech lane lacks

Usage:
  tools/cue-bench.py [--kestrova build/bin/kestrova] [--work build/cue-bench] [--set scored|tuning|check]
                     [--engines audio,speech] [--cases NAME,...] [--json FILE] [--threshold S] [--misses]
                     [--phrases] [--lanes [both|default]] [--jobs N]

With --misses every section cue not found within 200 ms is listed under its case with what the
engine reported within a second of it (name and offset), so a wrong name tells from a lost cue.

The stems are made once into the work folder and reused. The stock guide voice is
installed into a User Library inside the work folder with `kestrova packs install`.
Needs espeak-ng, sox, ffmpeg (for M4A) and python3-numpy (`scripts/deps bench` installs them).
"""

import argparse
import concurrent.futures
import gzip
import hashlib
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import wave
import xml.etree.ElementTree as ET

import numpy as np

COUNT_WORDS = ["ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN"]
STOCK_VOICE = ("en-us+f3", 150, 50)  # what tools/make-stock-guides.sh speaks with

# Song forms: (section name, bars). Names are cue names the stock family speaks.
FORMS = [
    [("INTRO", 4), ("VERSE 1", 8), ("PRE-CHORUS", 4), ("CHORUS", 8), ("VERSE 2", 8), ("PRE-CHORUS 2", 4),
     ("CHORUS 2", 8), ("BRIDGE", 8), ("CHORUS 3", 8), ("TAG", 4), ("OUTRO", 4)],
    [("INTRO", 4), ("VERSE", 8), ("CHORUS", 8), ("VERSE 2", 8), ("CHORUS 2", 8), ("INTERLUDE", 4),
     ("BRIDGE 1", 4), ("BRIDGE 2", 4), ("CHORUS 3", 8), ("INSTRUMENTAL", 4), ("ENDING", 4)],
    [("INTRO", 4), ("VERSE 1", 8), ("REFRAIN", 4), ("VERSE 2", 8), ("PRE-CHORUS 2", 4), ("CHORUS 2", 8),
     ("TURNAROUND", 4), ("VERSE 3", 8), ("CHORUS 4", 8), ("OUTRO", 4)],
]
PERF_CUES = ["DRUMS IN", "BUILD", "LAST TIME", "ALL IN", "HITS", "BREAKDOWN"]

# (name, voice, speed, pitch, SNR dB or None, extension, rate, bpm, meter, form)
CASES = [
    ("stock-clean", STOCK_VOICE, None, "wav", 44100, 120, "4/4", 0),
    ("stock-20", STOCK_VOICE, 20, "m4a", 48000, 96, "3/4", 1),
    ("stock-10", STOCK_VOICE, 10, "wav", 48000, 100, "4/4", 2),
    ("stock-10b", STOCK_VOICE, 10, "m4a", 44100, 140, "6/8", 0),
    ("stock-3", STOCK_VOICE, 3, "wav", 44100, 72, "4/4", 1),
    ("stock-12", STOCK_VOICE, 12, "wav", 44100, 108, "4/4", 2),
    ("m3-clean", ("en-us+m3", 135, 40), None, "m4a", 44100, 128, "4/4", 1),
    ("m3-10", ("en-us+m3", 135, 40), 10, "wav", 48000, 100, "3/4", 2),
    ("m3-3", ("en-us+m3", 135, 40), 3, "wav", 44100, 110, "4/4", 0),
    ("m3-12", ("en-us+m3", 135, 40), 12, "m4a", 48000, 92, "4/4", 1),
    ("gbf-clean", ("en-gb-x-rp+f4", 175, 70), None, "wav", 48000, 84, "6/8", 2),
    ("gbf-10", ("en-gb-x-rp+f4", 175, 70), 10, "m4a", 44100, 150, "4/4", 0),
    ("gbf-20", ("en-gb-x-rp+f4", 175, 70), 20, "wav", 44100, 100, "4/4", 1),
    ("us2-clean", ("en-us+m7", 160, 30), None, "wav", 44100, 100, "4/4", 0),
    ("us2-10", ("en-us+m7", 160, 30), 10, "wav", 48000, 76, "4/4", 1),
    ("f2-clean", ("en+f2", 145, 60), None, "wav", 48000, 132, "4/4", 2),
    ("f2-10", ("en+f2", 145, 60), 10, "m4a", 48000, 120, "4/4", 0),
]

# Voices a change to hearing (speech, or what a recording's match must show) is tuned on,
# never the ones it is scored on above: a change that helps only here and not there fits these
# voices, not the guides musicians bring.
TUNING = [
    ("t-f1-clean", ("en-us+f1", 155, 55), None, "wav", 44100, 116, "4/4", 0),
    ("t-f1-10", ("en-us+f1", 155, 55), 10, "wav", 48000, 92, "3/4", 1),
    ("t-m1-clean", ("en-us+m1", 140, 45), None, "wav", 48000, 108, "4/4", 2),
    ("t-m1-10", ("en-us+m1", 140, 45), 10, "m4a", 44100, 126, "4/4", 0),
    ("t-gbm2-clean", ("en-gb+m2", 165, 40), None, "wav", 44100, 88, "6/8", 1),
    ("t-gbm2-10", ("en-gb+m2", 165, 40), 10, "wav", 44100, 104, "4/4", 2),
    ("t-f4-clean", ("en-us+f4", 170, 65), None, "m4a", 48000, 138, "4/4", 1),
    ("t-f4-10", ("en-us+f4", 170, 65), 10, "wav", 48000, 80, "4/4", 0),
    ("t-029-clean", ("en-029+m5", 150, 35), None, "wav", 44100, 98, "4/4", 2),
    ("t-029-10", ("en-029+m5", 150, 35), 10, "wav", 48000, 118, "3/4", 0),
    ("t-stock-clean", STOCK_VOICE, None, "wav", 48000, 112, "4/4", 1),
    ("t-stock-12", STOCK_VOICE, 12, "wav", 44100, 96, "4/4", 2),
    ("t-f3fast-12", ("en-us+f3", 175, 60), 12, "wav", 44100, 128, "4/4", 0),
    ("t-nyc-clean", ("en-us-nyc+edward", 150, 45), None, "wav", 44100, 100, "4/4", 1),
]


# Voices held out from both sets above: a change chosen on the tuning voices is kept only
# when it holds here too. The tuning voices' results swing by a section or two with small
# changes, and a change that wins there by chance loses here.
CHECK = [
    ("c-sc-clean", ("en-gb-scotland+m4", 150, 45), None, "wav", 44100, 104, "4/4", 0),
    ("c-sc-10", ("en-gb-scotland+m4", 150, 45), 10, "wav", 48000, 90, "3/4", 1),
    ("c-lan-clean", ("en-gb-x-gbclan+f5", 160, 60), None, "wav", 48000, 120, "4/4", 2),
    ("c-lan-10", ("en-gb-x-gbclan+f5", 160, 60), 10, "m4a", 44100, 132, "4/4", 0),
    ("c-klatt-clean", ("en-us+klatt", 145, 50), None, "wav", 44100, 96, "6/8", 1),
    ("c-klatt-10", ("en-us+klatt", 145, 50), 10, "wav", 48000, 112, "4/4", 2),
    ("c-wm-clean", ("en-gb-x-gbcwmd+m6", 155, 40), None, "m4a", 48000, 86, "4/4", 0),
    ("c-wm-10", ("en-gb-x-gbcwmd+m6", 155, 40), 10, "wav", 44100, 140, "4/4", 1),
    ("c-andy-clean", ("en-us+Andy", 150, 50), None, "wav", 44100, 100, "4/4", 2),
    ("c-andy-10", ("en-us+Andy", 150, 50), 10, "wav", 48000, 124, "3/4", 0),
    ("c-annie-clean", ("en+Annie", 140, 55), None, "wav", 48000, 108, "4/4", 1),
    ("c-annie-10", ("en+Annie", 140, 55), 10, "wav", 44100, 94, "4/4", 2),
    ("c-stock-clean", STOCK_VOICE, None, "wav", 44100, 104, "4/4", 2),
    ("c-stock-12", STOCK_VOICE, 12, "m4a", 48000, 120, "4/4", 0),
    ("c-f3slow-clean", ("en-us+f3", 130, 40), None, "wav", 48000, 90, "4/4", 1),
    ("c-john-12", ("en-us-nyc+john", 155, 50), 12, "wav", 44100, 116, "4/4", 2),
    ("c-belinda-clean", ("en-gb+belinda", 145, 60), None, "wav", 44100, 98, "4/4", 0),
    ("c-grandma-12", ("en+grandma", 140, 50), 12, "wav", 48000, 106, "3/4", 1),
]

# Words that name no cue, said with --phrases: everyday things a guide voice or a leader says,
# and words that sound like a cue or share its length ("bills" and BUILD, "fast time" and LAST
# TIME). Each set has its own, so a rule tuned on the tuning set's words is checked on words it
# never saw; none holds a cue name whole.
PHRASES = {
    "tuning": ["clap your hands", "are you ready", "good evening", "louder", "let's go", "here we go", "come on",
               "lift it up", "hallelujah", "sing it out", "beautiful", "stay with me", "bring it home",
               "nice and easy", "hands up", "bills", "hints", "fold", "kids", "mass", "lamp", "fast time", "tall in",
               "bag", "softer", "sweet", "keep it", "take a breath", "wait", "listen up"],
    "check": ["make some noise", "good night", "slow it down", "jump", "praise him", "amen", "how are you",
              "watch the leader", "all right", "big thing", "built", "hips", "gold", "kit", "face", "champ", "tack",
              "keen", "last rhyme", "drama", "well done", "stand up", "wonderful", "shout", "once again", "sit down",
              "full moon", "solid", "ready now", "let it shine"],
    "scored": ["everybody sing", "thank you", "feel it", "higher", "let it ring", "together", "oh yeah", "so good",
               "dance", "bless you", "coming home", "sway", "kiss", "bask", "hit it", "old", "shell", "chimes",
               "keepsake", "lost time", "all of us", "drummer", "full bank", "big end", "welcome", "quiet now",
               "good job", "believe", "open up", "right here"],
}


def key(name):
    return re.sub(r"[^0-9A-Z]", "", name.upper())


def spoken(cue):
    return cue.lower().replace("-", " ")


def run(cmd, **kwargs):
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)


def read_wav(path):
    with wave.open(path, "rb") as w:
        assert w.getsampwidth() == 2 and w.getnchannels() == 1
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float32) / 32768.0
        return data, w.getframerate()


def write_wav(path, samples, rate):
    pcm = np.clip(np.round(samples * 32767.0), -32768, 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(pcm.tobytes())


class Voice:
    """espeak-ng utterances at a given rate, trimmed like the stock recordings, cached on disk."""

    def __init__(self, folder, voice, rate):
        self.folder = folder
        self.name, self.speed, self.pitch = voice
        self.rate = rate
        os.makedirs(folder, exist_ok=True)

    def say(self, cue):
        tag = hashlib.sha1(f"{self.name}|{self.speed}|{self.pitch}|{self.rate}|{cue}".encode()).hexdigest()[:16]
        path = os.path.join(self.folder, tag + ".wav")
        if not os.path.exists(path):
            with tempfile.TemporaryDirectory() as tmp:
                raw = os.path.join(tmp, "raw.wav")
                run(["espeak-ng", "-v", self.name, "-s", str(self.speed), "-p", str(self.pitch), "-w", raw, spoken(cue)])
                # Written beside and moved in place: cases run at once may say the same cue.
                trimmed = os.path.join(tmp, "trimmed.wav")
                run(["sox", "-R", "-D", raw, "-b", "16", trimmed, "silence", "1", "0.01", "0.5%", "reverse", "silence", "1",
                     "0.01", "0.5%", "reverse", "rate", "-v", str(self.rate), "gain", "-n", "-1"])
                partial = f"{path}.{os.getpid()}.{threading.get_ident()}"
                shutil.copyfile(trimmed, partial)
                os.replace(partial, path)
        samples, _ = read_wav(path)
        return samples


def onset(samples):
    """The first sample above 3 % of the peak: where the cue audibly begins."""
    peak = float(np.max(np.abs(samples)))
    above = np.nonzero(np.abs(samples) > 0.03 * peak)[0]
    return int(above[0]) if len(above) else 0


def song(case, rng, phrases=None):
    """The utterances of a case's song: (kind, cue, seconds). With `phrases` (words that name no
    cue) one of them is said in each section where nothing else is: a bar and a half beat in
    (a short section), or four bars and a half beat in (a long one, after its performance cue)."""
    _, _, _, _, _, bpm, meter, form = case[:8]
    n, d = (int(x) for x in meter.split("/"))
    bar = 4.0 * n / d
    beat_len = 4.0 / d
    secs = lambda beat: beat * 60.0 / bpm
    plan = []
    at = 2 * bar  # two bars of count-in
    first = True
    for name, bars in FORMS[form]:
        start = at
        if first:
            plan.append(("count", "ONE", secs(start - 2 * bar)))
            plan.append(("count", "TWO", secs(start - 2 * bar + bar / 2)))
        plan.append(("section", name, secs(start - bar)))
        if first or rng.random() < 0.5:
            for k in range(2, min(max(n, 2), 7) + 1):
                plan.append(("count", COUNT_WORDS[k - 1], secs(start - bar + (k - 1) * beat_len)))
        if bars >= 8 and rng.random() < 0.6:
            plan.append(("perf", rng.choice(PERF_CUES), secs(start + 2 * bar)))
        if phrases:
            plan.append(("phrase", phrases.pop(0), secs(start + (4 if bars >= 8 else 1) * bar + 1.5 * beat_len)))
        first = False
        at += bars * bar
    return plan, secs(at + bar)


def make_stem(case, work, phrases=None):
    """The case's guide stem and what it says; with `phrases` (the set's words that name no cue)
    a stem of its own that says some of them too, otherwise the same."""
    name, voice, snr, ext, rate = case[0], case[1], case[2], case[3], case[4]
    stem_name = f"{name}-talk" if phrases else name
    stem = os.path.join(work, "stems", f"{stem_name} Guide.{ext}")
    truth_path = os.path.join(work, "stems", f"{stem_name}.truth.json")
    if os.path.exists(stem) and os.path.exists(truth_path):
        with open(truth_path) as f:
            return stem, json.load(f)
    os.makedirs(os.path.dirname(stem), exist_ok=True)
    rng = random.Random(name)
    speaker = Voice(os.path.join(work, "utterances"), voice, rate)
    said = None
    if phrases:
        # Drawn apart from the song's own choices, so the cues said are those of the plain stem.
        said = list(phrases)
        random.Random(name + "|talk").shuffle(said)
    plan, length = song(case, rng, said)
    signal = np.zeros(int(length * rate) + rate, dtype=np.float64)
    spans = np.zeros_like(signal, dtype=bool)
    truth = []
    busy_until = -1.0
    for kind, cue, seconds in sorted(plan, key=lambda p: p[2]):
        audio = speaker.say(cue)
        lead = onset(audio)
        begin = int(round(seconds * rate)) - lead  # the audible onset lands on the beat
        if begin < 0 or begin / rate < busy_until + 0.08:
            continue  # counts that would run into the words before them are not said
        gain = 10 ** (rng.uniform(-4.0, 0.0) / 20.0)
        signal[begin:begin + len(audio)] += audio * gain
        spans[begin:begin + len(audio)] = True
        busy_until = (begin + len(audio)) / rate
        truth.append({"kind": kind, "name": cue, "start": (begin + lead) / rate, "end": busy_until})
    if snr is not None:
        speech_power = float(np.mean(signal[spans] ** 2))
        white = np.random.default_rng(int(hashlib.sha1(name.encode()).hexdigest()[:8], 16)).standard_normal(len(signal))
        spectrum = np.fft.rfft(white)
        freqs = np.fft.rfftfreq(len(white), 1.0 / rate)
        spectrum[1:] /= np.sqrt(freqs[1:] / 100.0)  # pink above 100 Hz
        spectrum[0] = 0
        noise = np.fft.irfft(spectrum, len(white))
        noise *= np.sqrt(speech_power / 10 ** (snr / 10.0) / float(np.mean(noise ** 2)))
        signal += noise
    peak = float(np.max(np.abs(signal)))
    if peak > 0.98:
        signal *= 0.98 / peak
    wav = stem if ext == "wav" else stem[:-4] + ".tmp.wav"
    write_wav(wav, signal.astype(np.float32), rate)
    if ext != "wav":
        run(["ffmpeg", "-y", "-loglevel", "error", "-i", wav, "-c:a", "aac", "-b:a", "160k", stem])
        os.remove(wav)
    info = {"seconds": len(signal) / rate, "cues": truth}
    with open(truth_path, "w") as f:
        json.dump(info, f, indent=1)
    return stem, info


def score(truth, found):
    cues = truth["cues"]
    sections = [c for c in cues if c["kind"] == "section"]
    hit50 = hit200 = 0
    for c in sections:
        near = [abs(d["seconds"] - c["start"]) for d in found if key(d["name"]) == key(c["name"])]
        best = min(near) if near else 1e9
        hit50 += best <= 0.05
        hit200 += best <= 0.2
    false = confusions = count_confusions = 0
    for d in found:
        around = [c for c in cues if c["start"] - 0.2 <= d["seconds"] <= c["end"] + 0.2]
        if not around:
            false += 1
            continue
        said = min(around, key=lambda c: abs(c["start"] - d["seconds"]))
        if key(said["name"]) == key(d["name"]):
            continue
        if any(key(c["name"]) == key(d["name"]) for c in around):
            continue  # a neighbour's own name, reported a little late or early
        if said["kind"] == "section":
            confusions += 1
            if d["name"].upper() in COUNT_WORDS:
                count_confusions += 1
        else:
            false += 1
    # Spoken cues (no counts) reported under another cue's name: a name near the cue that is
    # neither its own nor a neighbour's.
    spoken_cues = [c for c in cues if c["kind"] in ("section", "perf")]
    misnamed = 0
    for c in spoken_cues:
        near = [d for d in found if c["start"] - 0.2 <= d["seconds"] <= c["end"] + 0.2]
        around = [o for o in cues if o["start"] - 0.2 <= c["end"] and c["start"] <= o["end"] + 0.2]
        own = {key(o["name"]) for o in around} | {key(c["name"])}
        misnamed += any(key(d["name"]) not in own for d in near)
    # Words that name no cue, reported as one.
    on_phrases = sum(1 for d in found if any(c["kind"] == "phrase" and c["start"] - 0.2 <= d["seconds"] <= c["end"] + 0.2
                                             for c in cues))
    perf = [c for c in cues if c["kind"] == "perf"]
    perf_found = sum(1 for c in perf if any(key(d["name"]) == key(c["name"]) and abs(d["seconds"] - c["start"]) <= 0.2
                                            for d in found))
    return {"sections": len(sections), "hit50": hit50, "hit200": hit200, "false": false, "confusions": confusions,
            "countConfusions": count_confusions, "spoken": len(spoken_cues), "misnamed": misnamed,
            "phrases": sum(1 for c in cues if c["kind"] == "phrase"), "onPhrases": on_phrases,
            "perf": len(perf), "perfFound": perf_found}


def misses(truth, found):
    """Lines for the section cues not found within 200 ms: what was reported near each."""
    lines = []
    for c in truth["cues"]:
        if c["kind"] != "section":
            continue
        near = sorted((d for d in found if abs(d["seconds"] - c["start"]) <= 1.0), key=lambda d: d["seconds"])
        if any(key(d["name"]) == key(c["name"]) and abs(d["seconds"] - c["start"]) <= 0.2 for d in near):
            continue
        heard = ", ".join(f"{d['name']} ({d['seconds'] - c['start']:+.2f} s)" for d in near) or "nothing"
        lines.append(f"    missed {c['name']} at {c['start']:.2f} s: heard {heard}")
    return lines


def measured(cmd, env=None):
    """Runs a command: (exit code, stdout, stderr, CPU seconds, wall seconds). The CPU time is
    the child's own, so it holds when several commands run at once and on a busy machine; the
    wall time is what the user waits, shorter than the CPU time when the work runs on several
    cores."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        started = time.monotonic()
        child = subprocess.Popen(cmd, stdout=out, stderr=err, env=env)
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(status)
        elapsed = time.monotonic() - started
        out.seek(0)
        err.seek(0)
        return (child.returncode, out.read().decode(errors="replace"), err.read().decode(errors="replace"),
                usage.ru_utime + usage.ru_stime, elapsed)


def detect(kestrova, library, stem, engine, extra):
    code, out, err, cpu, elapsed = measured(
        [kestrova, "cues", "detect", stem, "--user-library", library, "--engine", engine] + extra)
    if code != 0:
        sys.stderr.write(f"{os.path.basename(stem)} ({engine}): {err.strip()}\n")
        return [], cpu, elapsed
    return json.loads(out), cpu, elapsed


def meter_code(meter):
    """Live's time-signature code: (numerator - 1) + 99 * log2(denominator)."""
    n, d = (int(x) for x in meter.split("/"))
    return (n - 1) + 99 * (d.bit_length() - 1)


def track_xml(file, track_id, beats):
    name = os.path.splitext(file)[0]
    return f"""\t\t\t<AudioTrack Id="{track_id}">
\t\t\t\t<Name><EffectiveName Value="{name}" /><UserName Value="{name}" /></Name>
\t\t\t\t<ColorIndex Value="{track_id % 60}" />
\t\t\t\t<DeviceChain><MainSequencer><Sample><ArrangerAutomation><Events>
\t\t\t\t\t<AudioClip Time="0"><CurrentStart Value="0" /><CurrentEnd Value="{beats}" /><Name Value="{name}" />
\t\t\t\t\t\t<SampleRef><FileRef><HasRelativePath Value="true" /><RelativePathType Value="1" />
\t\t\t\t\t\t\t<RelativePath><RelativePathElement Dir="MultiTracks" /></RelativePath>
\t\t\t\t\t\t\t<Name Value="{file}" /><Type Value="1" /><Data /></FileRef><LastModDate Value="1300000000" /></SampleRef>
\t\t\t\t\t</AudioClip>
\t\t\t\t</Events></ArrangerAutomation></Sample></MainSequencer></DeviceChain>
\t\t\t</AudioTrack>
"""


def make_download(case, work, stem, truth):
    """A MultiTracks download of the case's song: its stem as the guide, a click and a bass
    stem, tempo and meter on the master, a locator at each section. Made once and reused."""
    bpm, meter, form = case[5], case[6], case[7]
    name = os.path.basename(stem).rsplit(" Guide.", 1)[0]  # the stem's own: the case, or the case with its phrases
    folder = os.path.join(work, "downloads", f"{name} - Bench - C - {bpm} BPM")
    als = os.path.join(folder, "MultiTrack.als")
    if os.path.exists(als):
        return folder
    stems = os.path.join(folder, "MultiTracks")
    os.makedirs(stems, exist_ok=True)
    guide = "Guide" + os.path.splitext(stem)[1]
    subprocess.run(["cp", stem, os.path.join(stems, guide)], check=True)
    rate = 44100
    length = int(truth["seconds"] * rate)
    n, d = (int(x) for x in meter.split("/"))
    beat_len = 4.0 / d
    click = np.zeros(length, dtype=np.float32)
    step = beat_len * 60.0 / bpm
    burst = (0.5 * np.sin(2 * np.pi * 1500 * np.arange(int(0.02 * rate)) / rate)).astype(np.float32)
    at = 0.0
    while int(at * rate) + len(burst) < length:
        click[int(at * rate):int(at * rate) + len(burst)] += burst
        at += step
    write_wav(os.path.join(stems, "Click.wav"), click, rate)
    write_wav(os.path.join(stems, "Bass.wav"),
              (0.2 * np.sin(2 * np.pi * 55 * np.arange(length) / rate)).astype(np.float32), rate)
    bar = 4.0 * n / d
    locators, beat = [], 2 * bar
    for section, bars in FORMS[form]:
        locators.append((beat, section.title()))
        beat += bars * bar
    beats = truth["seconds"] * bpm / 60.0
    xml = ['<?xml version="1.0" encoding="UTF-8"?>\n<Ableton MajorVersion="4" MinorVersion="8.2_307" '
           'SchemaChangeCount="2" Creator="Ableton Live 8.2.2">\n\t<LiveSet>\n\t\t<Tracks>\n']
    for i, file in enumerate(["Click.wav", guide, "Bass.wav"]):
        xml.append(track_xml(file, 10 + i, beats))
    xml.append("\t\t</Tracks>\n\t\t<MasterTrack>\n\t\t\t<Name><EffectiveName Value=\"Master\" /></Name>\n"
               "\t\t\t<DeviceChain><Mixer>\n")
    xml.append(f'\t\t\t\t<Tempo><ArrangerAutomation><Events><FloatEvent Time="-63072000" Value="{bpm}" /></Events>'
               f'</ArrangerAutomation><Manual Value="{bpm}" /></Tempo>\n')
    xml.append(f'\t\t\t\t<TimeSignature><ArrangerAutomation><Events><EnumEvent Time="-63072000" Value="{meter_code(meter)}" />'
               f'</Events></ArrangerAutomation><Manual Value="201" /></TimeSignature>\n')
    xml.append("\t\t\t</Mixer></DeviceChain>\n\t\t</MasterTrack>\n\t\t<Locators>\n\t\t\t<Locators>\n")
    for i, (beat, section) in enumerate(locators):
        xml.append(f'\t\t\t\t<Locator Id="{i}"><Time Value="{beat}" /><Name Value="{section}" /><Annotation Value="" />'
                   f'<IsSongStart Value="false" /></Locator>\n')
    xml.append("\t\t\t</Locators>\n\t\t</Locators>\n\t</LiveSet>\n</Ableton>\n")
    with gzip.open(als, "wt", encoding="utf-8") as f:
        f.write("".join(xml))
    return folder


def guide_lane(als):
    """The (beat, name) of every clip of the set's +GUIDE track, by beat."""
    with gzip.open(als, "rb") as f:
        root = ET.fromstring(f.read())
    clips = []
    for track in root.iter("MidiTrack"):
        name = track.find("Name/EffectiveName")
        if name is None or name.get("Value") != "+GUIDE":
            continue
        # The arrangement's clips only; the clip slots hold one clip per cue of the family.
        for clip in (c for events in track.iter("ArrangerAutomation") for c in events.iter("MidiClip")):
            title = clip.find("Name")
            clips.append((float(clip.get("Time")), title.get("Value") if title is not None else ""))
    return sorted(clips)


def build_lane(kestrova, library, download, folder, speech):
    """The +GUIDE lane of the download built into a library of its own, with or without speech,
    and the CPU seconds the build took; None for the lane when the build fails."""
    out = os.path.join(folder, "speech" if speech else "plain")
    subprocess.run(["rm", "-rf", out], check=True)
    os.makedirs(os.path.join(out, "home"))
    env = dict(os.environ, HOME=os.path.join(out, "home"))
    code, _, err, cpu, _ = measured([kestrova, "build", download, "--library", os.path.join(out, "Library"),
                                     "--user-library", library] + (["--speech"] if speech else []), env=env)
    if code != 0:
        sys.stderr.write(f"{os.path.basename(download)} (build{' --speech' if speech else ''}): {err.strip()}\n")
        return None, cpu
    for top, _, files in os.walk(os.path.join(out, "Library")):
        for file in files:
            if file.endswith(".als"):
                return guide_lane(os.path.join(top, file)), cpu
    return None, cpu


def lane_score(truth, bpm, plain, spoken):
    """Scores the speech lane against the plain lane and what the guide says (see the header)."""
    beat = lambda seconds: seconds * bpm / 60.0
    said = [(beat(c["start"]), c["name"], c["kind"]) for c in truth["cues"]]
    named = lambda lane: [(b, n) for b, n in lane if n.strip()]
    same = lambda cue, lane: any(key(n) == key(cue[1]) and abs(b - cue[0]) <= 0.5 for b, n in lane)
    spoken_here = lambda cue: any(key(n) == key(cue[1]) and abs(b - cue[0]) <= 1.0 for b, n, _ in said)
    perf = [s for s in said if s[2] == "perf"]
    found = [p for p in perf if any(key(n) == key(p[1]) and abs(b - p[0]) <= 1.0 for b, n in spoken)]
    added = [c for c in named(spoken) if not same(c, named(plain)) and not spoken_here(c)]
    lost = [c for c in named(plain) if not same(c, named(spoken))]
    return {"perf": len(perf), "perfFound": len(found), "placed": len(named(spoken)), "added": len(added),
            "lost": len(lost), "addedCues": [f"{n}@{b:g}" for b, n in added], "lostCues": [f"{n}@{b:g}" for b, n in lost]}


def default_lane_score(truth, bpm, lane, found):
    """Scores the lane a build writes by default (no speech) against what the guide says, and
    against what `cues detect` heard in the same guide (`found`; None when it did not run):

      perf found   spoken performance cues in the lane (name and beat within one beat)
      not said     cues of the lane (counts aside: the count-in is placed from the sections)
                   with no cue of that name spoken within one beat; "on phrases" of them lie
                   on words that name no cue
      disagree     spoken performance cues that one of the lane and `cues detect` (within
                   0.2 s) has and the other has not
    """
    beat = lambda seconds: seconds * bpm / 60.0
    named = [(b, n) for b, n in lane if n.strip() and n.upper() not in COUNT_WORDS]
    said = [c for c in truth["cues"] if c["kind"] != "phrase"]
    phrases = [c for c in truth["cues"] if c["kind"] == "phrase"]
    perf = [c for c in truth["cues"] if c["kind"] == "perf"]
    in_lane = lambda c: any(key(n) == key(c["name"]) and abs(b - beat(c["start"])) <= 1.0 for b, n in named)
    not_said = [(b, n) for b, n in named if not any(key(c["name"]) == key(n) and abs(beat(c["start"]) - b) <= 1.0 for c in said)]
    on_phrases = [(b, n) for b, n in not_said if any(beat(p["start"]) - 1.0 <= b <= beat(p["end"]) + 1.0 for p in phrases)]
    disagree = None
    if found is not None:
        heard = lambda c: any(key(d["name"]) == key(c["name"]) and abs(d["seconds"] - c["start"]) <= 0.2 for d in found)
        disagree = sum(1 for c in perf if in_lane(c) != heard(c))
    return {"perf": len(perf), "perfFound": sum(1 for c in perf if in_lane(c)), "placed": len(named),
            "notSaid": len(not_said), "onPhrases": len(on_phrases), "phrases": len(phrases), "disagree": disagree,
            "notSaidCues": [f"{n}@{b:g}" for b, n in not_said]}


def pct(part, whole):
    return f"{100.0 * part / whole:5.1f}%" if whole else "    -"


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--kestrova", default=os.path.join(top, "build", "bin", "kestrova"))
    parser.add_argument("--work", default=os.path.join(top, "build", "cue-bench"))
    parser.add_argument("--engines", default="audio,speech")
    parser.add_argument("--cases", default="")
    parser.add_argument("--set", default="scored", choices=["scored", "tuning", "check"],
                        help="the scored voices (by default), the voices the speech path is tuned on, or the held-out voices that check a tuned change")
    parser.add_argument("--json", default="")
    parser.add_argument("--threshold", default="", help="the audio engine's least score (kestrova's own by default)")
    parser.add_argument("--misses", action="store_true", help="list each missed section cue and what was heard there")
    parser.add_argument("--lanes", nargs="?", const="both", choices=["both", "default"],
                        help="also build each stem as a download and score the guide lanes: without and with speech "
                             "(both, the default), or only the lane a build writes by default")
    parser.add_argument("--phrases", action="store_true",
                        help="the stems also say words that name no cue, the set's own (see PHRASES)")
    parser.add_argument("--jobs", type=int, default=1,
                        help="cases run at once (each command's CPU time is its own either way)")
    args = parser.parse_args()

    library = os.path.join(args.work, "User Library")
    if not os.path.isdir(library):
        run([args.kestrova, "packs", "install", "--user-library", library])
    wanted = set(filter(None, args.cases.split(",")))
    sets = {"scored": CASES, "tuning": TUNING, "check": CHECK}
    cases = [c for c in sets[args.set] if not wanted or c[0] in wanted]
    engines = [e for e in args.engines.split(",") if e]
    phrases = PHRASES[args.set] if args.phrases else None

    def run_case(case):
        stem, truth = make_stem(case, args.work, phrases)
        voice = "{} s{} p{}".format(*case[1])
        snr = "clean" if case[2] is None else f"+{case[2]}"
        results = []
        audio_found = None
        for engine in engines:
            extra = ["--threshold", args.threshold] if args.threshold and engine == "audio" else []
            found, cpu, wall = detect(args.kestrova, library, stem, engine, extra)
            if engine == "audio":
                audio_found = found
            s = score(truth, found)
            s.update({"case": case[0], "voice": voice, "stock": case[1] == STOCK_VOICE, "snr": snr, "engine": engine,
                      "seconds": truth["seconds"], "cpu": cpu, "wall": wall, "format": f"{case[3]} {case[4] // 1000}k"})
            results.append((s, misses(truth, found) if args.misses else []))
        lanes = default = None
        if args.lanes:
            download = make_download(case, args.work, stem, truth)
            folder = os.path.join(args.work, "builds", os.path.basename(download))
            plain, plain_cpu = build_lane(args.kestrova, library, download, folder, False)
            if plain is not None:
                default = default_lane_score(truth, case[5], plain, audio_found)
                default.update({"case": case[0], "stock": case[1] == STOCK_VOICE, "snr": snr, "cpu": plain_cpu,
                                "seconds": truth["seconds"]})
            if args.lanes == "both":
                spoken, _ = build_lane(args.kestrova, library, download, folder, True)
                if plain is not None and spoken is not None:
                    lanes = lane_score(truth, case[5], plain, spoken)
                    lanes.update({"case": case[0], "voice": voice, "stock": case[1] == STOCK_VOICE, "snr": snr})
        return results, lanes, default

    rows = []
    lane_rows = []
    default_rows = []
    print(f"{'case':<11} {'voice':<22} {'SNR':>5} {'file':>9} {'engine':<6} {'sect':>4} {'<=50ms':>6} {'<=200ms':>7} "
          f"{'false':>5} {'conf':>4} {'count':>5} {'misn':>4} {'phr':>3} {'perf':>5} {'x CPU':>6} {'x wall':>6}")
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for case, (results, lanes, default) in zip(cases, pool.map(run_case, cases)):
            for s, missed in results:
                rows.append(s)
                print(f"{case[0]:<11} {s['voice']:<22} {s['snr']:>5} {s['format']:>9} {s['engine']:<6} {s['sections']:>4} "
                      f"{pct(s['hit50'], s['sections']):>6} {pct(s['hit200'], s['sections']):>7} {s['false']:>5} "
                      f"{s['confusions']:>4} {s['countConfusions']:>5} {s['misnamed']:>4} {s['onPhrases']:>3} "
                      f"{s['perfFound']:>2}/{s['perf']:<2} {s['seconds'] / s['cpu']:6.0f} "
                      f"{s['seconds'] / s['wall']:6.0f}", flush=True)
                for line in missed:
                    print(line, flush=True)
            if default:
                default_rows.append(default)
                agree = "" if default["disagree"] is None else f", {default['disagree']} disagree with cues detect"
                print(f"{case[0]:<11} default lane: {default['perfFound']}/{default['perf']} performance cues found, "
                      f"{default['notSaid']} of {default['placed']} not said ({default['onPhrases']} on phrases) "
                      f"{' '.join(default['notSaidCues'])}{agree}, build {default['cpu']:.2f} s CPU", flush=True)
            if lanes:
                lane_rows.append(lanes)
                print(f"{case[0]:<11} lanes: {lanes['perfFound']}/{lanes['perf']} performance cues found, "
                      f"{lanes['added']} of {lanes['placed']} added unspoken {' '.join(lanes['addedCues'])}, "
                      f"{lanes['lost']} lost {' '.join(lanes['lostCues'])}", flush=True)

    print("\nsummary")
    print(f"{'voice':<6} {'SNR':>5} {'engine':<6} {'sect':>4} {'<=50ms':>6} {'<=200ms':>7} {'false':>5} {'conf':>4} "
          f"{'count':>5} {'misnamed':>12} {'on phrases':>10} {'perf found':>10} {'x CPU':>6} {'x wall':>6}")
    groups = {}
    for r in rows:
        groups.setdefault(("stock" if r["stock"] else "other", r["snr"], r["engine"]), []).append(r)
    order = {"clean": 0, "+20": 1, "+12": 2, "+10": 3, "+3": 4}
    for (voice, snr, engine), group in sorted(groups.items(), key=lambda g: (g[0][0] != "stock", order[g[0][1]], g[0][2])):
        total = lambda field: sum(r[field] for r in group)
        speed = total("seconds") / total("cpu")
        waited = total("seconds") / total("wall")
        misnamed = f"{total('misnamed')}/{total('spoken')}"
        print(f"{voice:<6} {snr:>5} {engine:<6} {total('sections'):>4} {pct(total('hit50'), total('sections')):>6} "
              f"{pct(total('hit200'), total('sections')):>7} {total('false'):>5} {total('confusions'):>4} "
              f"{total('countConfusions'):>5} {misnamed:>12} {str(total('onPhrases')) + '/' + str(total('phrases')):>10} "
              f"{str(total('perfFound')) + '/' + str(total('perf')):>10} {speed:6.0f} {waited:6.0f}")
    for voice in ("stock", "other"):
        group = [r for r in rows if r["engine"] == "speech" and ("stock" if r["stock"] else "other") == voice]
        if group:
            total = lambda field: sum(r[field] for r in group)
            print(f"{voice:<6} speech: {total('misnamed')} of {total('spoken')} spoken cues reported as another cue "
                  f"({pct(total('misnamed'), total('spoken')).strip()})")
    if default_rows:
        print("\ndefault lane (the build without speech)")
        print(f"{'voice':<6} {'noise':<6} {'perf found':>14} {'not said':>16} {'on phrases':>11} {'disagree':>9} {'build CPU':>10}")
        for voice in ("stock", "other"):
            for noise in ("clean", "noisy"):
                group = [r for r in default_rows if ("stock" if r["stock"] else "other") == voice
                         and (r["snr"] == "clean") == (noise == "clean")]
                if not group:
                    continue
                total = lambda field: sum(r[field] for r in group)
                found = f"{total('perfFound')}/{total('perf')} {pct(total('perfFound'), total('perf')).strip()}"
                not_said = f"{total('notSaid')}/{total('placed')} {pct(total('notSaid'), total('placed')).strip()}"
                on_phrases = f"{total('onPhrases')}/{total('phrases')}"
                disagree = "-" if any(r["disagree"] is None for r in group) else str(total("disagree"))
                cpu = f"{total('cpu') / total('seconds') * 60:.2f}s/min"
                print(f"{voice:<6} {noise:<6} {found:>14} {not_said:>16} {on_phrases:>11} {disagree:>9} {cpu:>10}")
    if lane_rows:
        print("\nlanes (build with speech against the build without)")
        print(f"{'voice':<6} {'perf found':>14} {'added unspoken':>18} {'lost':>5}")
        for voice in ("stock", "other"):
            group = [r for r in lane_rows if ("stock" if r["stock"] else "other") == voice]
            if not group:
                continue
            total = lambda field: sum(r[field] for r in group)
            found = f"{total('perfFound')}/{total('perf')} {pct(total('perfFound'), total('perf')).strip()}"
            added = f"{total('added')}/{total('placed')} {pct(total('added'), total('placed')).strip()}"
            print(f"{voice:<6} {found:>14} {added:>18} {total('lost'):>5}")
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"detections": rows, "lanes": lane_rows, "defaultLanes": default_rows}, f, indent=1)


if __name__ == "__main__":
    main()
