#!/usr/bin/env python3
"""Kills the real client with SIGKILL at random moments of a drain of its pending-upload queue,
then starts it again to let it finish, and counts what the service received.

Each run has folders of its own: a client store holding a session token and a queue of
recordings (written as the client's store files, in the queue's stored list form that the client
reads and takes over), and a stand-in service (tools/stand_in_service) that knows that token and
answers each recording upload only after a delay. The client is started as ./run starts it,
against the stand-in; a start with a stored token loads the session and drains the queue before
the passcode is asked, so no one has to type anything. Once the stand-in has seen the drain begin,
the client is killed at a random moment of it; then it is started again until its queue is empty
and every recording has reached the service, and killed once more (the queue is written through
to the disk before each step, so that kill costs nothing).

The counts come from the stand-in's data folder, where it keeps one file per recording upload it
received, named by the visit it went to: a recording never received is lost, each reception after
its first is a repeat. A repeat into a visit that held the recording already is one the visit list
showed (the stand-in lists a visit with its audio from the moment it stores it): the client must
look there before it sends again, so any such repeat is a fault. A repeat into another visit is a
visit created twice.

    tools/drain_kills.py [--client PATH] [--runs 40] [--recordings 4] [--reply-after 1]
                         [--run-limit 60] [--seed N] [--work DIR] [--keep] [--verbose]

Prints one line per run with --verbose, and at the end:
    runs <n> recordings <n> lost <n> repeated <n> (where the list showed the audio <n>, as new
    visits <n>; unfinished <n>, ...)
and exits 1 when something was lost, a recording went again where the list showed it, a kill
repeated more than one upload, or a run did not finish in its time. Every process it starts is ended before it exits, Ctrl-C included.
"""

import argparse
import json
import os
import random
import secrets
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import uuid
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
STAND_IN = os.path.join(HERE, "stand_in_service", "stand_in.py")
sys.path.insert(0, os.path.join(HERE, "stand_in_service"))
import demo_data  # noqa: E402

UPLOAD_ACTION = "addPelmarAppAudioContent"
CREATE_ACTION = "addUnknownAppAudioContent"
QUEUE_BOX = "pendinguploadaudio"
QUEUE_LIST_KEY = "pendingUploadAudio"
QUEUE_ENTRY_PREFIX = "entry/"

# Every process this tool started and has not yet seen end, by process group.
_running = set()
_running_lock = threading.Lock()


def _started(process):
    with _running_lock:
        _running.add(process)
    return process


def _end(process, sig=signal.SIGKILL):
    """Ends a process this tool started, with its whole group, and reaps it."""
    if process.poll() is None:
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            pass
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
    else:
        # The leader is gone; whatever it left in its group goes too.
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    with _running_lock:
        _running.discard(process)


def _end_all():
    with _running_lock:
        left = list(_running)
    for process in left:
        _end(process)


# ---- the client's store files ---------------------------------------------------------------------

def _frame(key, text):
    """One frame of a box file: length, text key, text value, CRC-32 of what comes before it."""
    key_bytes = key.encode("utf-8")
    value = text.encode("utf-8")
    body = bytes([1, len(key_bytes)]) + key_bytes + bytes([4]) + struct.pack("<I", len(value)) + value
    length = 4 + len(body) + 4
    head = struct.pack("<I", length) + body
    return head + struct.pack("<I", zlib.crc32(head) & 0xFFFFFFFF)


def write_box(folder, name, values):
    with open(os.path.join(folder, name + ".hive"), "wb") as out:
        for key, text in values.items():
            out.write(_frame(key, text))
        out.flush()
        os.fsync(out.fileno())


def read_box(path):
    """The live text keys of a box file and their values; damaged or scrubbed bytes are passed over
    as the client passes them."""
    try:
        with open(path, "rb") as kept:
            data = kept.read()
    except FileNotFoundError:
        return {}
    live = {}
    pos = 0
    while pos + 8 <= len(data):
        length = struct.unpack_from("<I", data, pos)[0]
        sound = (8 <= length <= len(data) - pos and
                 zlib.crc32(data[pos:pos + length - 4]) & 0xFFFFFFFF ==
                 struct.unpack_from("<I", data, pos + length - 4)[0])
        if not sound:
            pos += 1
            continue
        frame = data[pos + 4:pos + length - 4]
        pos += length
        if frame[0] != 1:
            continue  # integer keys: none of the client's
        key = frame[2:2 + frame[1]].decode("utf-8", "replace")
        rest = frame[2 + frame[1]:]
        if not rest:
            live.pop(key, None)
        elif rest[0] == 4:
            live[key] = rest[5:5 + struct.unpack_from("<I", rest, 1)[0]].decode("utf-8", "replace")
        else:
            live[key] = rest[1:]
    return live


def queued_count(store):
    live = read_box(os.path.join(store, QUEUE_BOX + ".hive"))
    count = sum(1 for key in live if key.startswith(QUEUE_ENTRY_PREFIX))
    if QUEUE_LIST_KEY in live:
        try:
            count += len(json.loads(live[QUEUE_LIST_KEY]))
        except ValueError:
            count += 1
    return count


def queue_entry(path, k, stamp):
    return {"is_upload": False, "patientName": f"Kill Test {k}", "appointment_id": None,
            "fileSize": "64 kb", "patient_id": None, "selDate": stamp[:10].replace("_", "-"),
            "txtAudioPriority": "0", "txtAudioType": "Record", "txtAudioTypeDuration": None,
            "txtDocComments": None, "txtFileLength": "00:00:02", "txtFirstName": None,
            "txtLastName": None, "txtGender": "Female", "txtIsAddendum": None, "txtFileName": stamp,
            "txtAppTime": "9:%02d" % k, "reason": None, "recordedPath": path,
            "patientType": "New Patient", "apptTemplateTxt": None, "apptTemplateId": None, "age": "40",
            "audioId": "", "audioCompleted": True, "exsistingAppointment": False,
            "entryId": str(uuid.uuid4()), "providerId": str(demo_data.PROVIDER_ID)}


# ---- one run --------------------------------------------------------------------------------------

class StandIn:
    """The stand-in service of one run; it takes `token` as the session of an earlier sign-in."""

    def __init__(self, folder, reply_after, token, log):
        self.creates = threading.Event()
        self.data = os.path.join(folder, "service")
        self.sessions = os.path.join(folder, "sessions")
        fd = os.open(self.sessions, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        with os.fdopen(fd, "w") as kept:
            kept.write(token + "\n")
        self.process = _started(subprocess.Popen(
            [sys.executable, STAND_IN, "--port", "0", "--data-dir", self.data, "--sessions", self.sessions,
             "--upload-reply-after", str(reply_after), "--exit-on-stdin-eof"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
            start_new_session=True))
        line = self.process.stdout.readline().strip()
        if not line.startswith("listening on http://127.0.0.1:"):
            _end(self.process)
            raise RuntimeError("the stand-in service did not start: " + line)
        self.origin = line[len("listening on "):]
        self.port = self.origin.rsplit(":", 1)[1]
        self._log = log
        threading.Thread(target=self._watch, daemon=True).start()

    def _watch(self):
        for line in self.process.stderr:
            self._log.write(line)
            if "actionVal=" + CREATE_ACTION in line:
                self.creates.set()

    def receptions(self, name):
        """The visits the uploads of the recording with that file name went to, in the order the
        service stored them ("visit_<visit>_<serial>_<name>")."""
        try:
            stored = [entry for entry in os.listdir(self.data) if entry.endswith("_" + name)]
        except FileNotFoundError:
            return []
        out = []
        for entry in stored:
            head = entry[:-len("_" + name)]
            if not head.startswith("visit_") or "_" not in head[len("visit_"):]:
                continue
            visit, serial = head[len("visit_"):].rsplit("_", 1)
            out.append((int(serial) if serial.isdigit() else 0, visit))
        return [visit for _, visit in sorted(out)]

    def received(self, name):
        """How many uploads of the recording with that file name the service stored."""
        return len(self.receptions(name))

    def stop(self):
        try:
            self.process.stdin.close()
        except OSError:
            pass
        _end(self.process, signal.SIGTERM)


def client_environment(folder, stand_in, work, platform):
    home = os.path.join(folder, "home")
    runtime = os.path.join(folder, "runtime")
    for path in (home, runtime):
        os.makedirs(path, mode=0o700, exist_ok=True)
    pulse = os.path.join(work, "pulse-client.conf")
    if not os.path.exists(pulse):
        with open(pulse, "w") as conf:
            conf.write("autospawn = no\n")  # no sound daemon may outlive a run
    env = dict(os.environ)
    env.update({
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_RUNTIME_DIR": runtime,
        "PULSE_CLIENTCONFIG": pulse,
        "GST_REGISTRY": os.path.join(work, "gst-registry.bin"),
        "QT_QPA_PLATFORM": platform,
        "KLVR_API_ORIGIN": stand_in.origin,
        "KLVR_SITE_ORIGIN": stand_in.origin,
        "KLVR_SOCKET_ORIGIN": "ws://127.0.0.1:" + stand_in.port,
        "KLVR_SCRIBE_IMAGE_ORIGIN": stand_in.origin,
        "KLVR_FONT_ORIGIN": stand_in.origin,
        "KLVR_FLAG_ORIGIN": stand_in.origin,
    })
    env.pop("KLVR_DELAY_SCALE", None)
    # A client of the sanitised test build: a killed one reports nothing, a leak report is noise.
    env.setdefault("ASAN_OPTIONS", "detect_leaks=0:detect_odr_violation=0")
    return env


def seed(env, token, recordings):
    """The client's store with the session token and a queue of recordings; gives the store's
    folder and the recordings' file names."""
    home = env["HOME"]
    store = os.path.join(home, "Documents")  # the client's documents folder, where its store lives
    support = os.path.join(env["XDG_DATA_HOME"], "KLVR", "KLVR")
    for path in (store, support):
        os.makedirs(path, mode=0o700, exist_ok=True)
    entries, names = [], []
    for k in range(1, recordings + 1):
        stamp = time.strftime("%Y_%m_%d_%H_%M_") + "%02d" % k
        name = "visit_%s.wav" % stamp
        path = os.path.join(support, name)
        with open(path, "wb") as audio:
            audio.write(bytes([k]) * 64000)
        os.chmod(path, 0o600)
        entries.append(queue_entry(path, k, stamp))
        names.append(name)
    # A token stored in plain form is read (and sealed at the next write) by the client.
    write_box(store, "doctor", {"jwt": token})
    write_box(store, QUEUE_BOX, {QUEUE_LIST_KEY: json.dumps(entries)})
    return store, names


def start_client(binary, env, log):
    return _started(subprocess.Popen([binary], env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                     cwd=env["HOME"], start_new_session=True))


def wait_for(condition, limit, process=None):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if condition():
            return True
        if process is not None and process.poll() is not None:
            return condition()
        time.sleep(0.05)
    return condition()


def one_run(number, args, work, rng):
    folder = os.path.join(work, "run-%03d" % number)
    os.makedirs(folder)
    log = open(os.path.join(folder, "log.txt"), "w", buffering=1)
    token = secrets.token_hex(24)
    stand_in = StandIn(folder, args.reply_after, token, log)
    try:
        env = client_environment(folder, stand_in, work, args.platform)
        store, names = seed(env, token, args.recordings)
        # Each upload waits for its answer, so a drain lasts at least this long: a kill in it falls
        # inside the drain.
        window = args.window if args.window is not None else args.recordings * max(args.reply_after, 0.25)

        log.write("== the run to kill\n")
        client = start_client(args.client, env, log)
        began = wait_for(stand_in.creates.is_set, args.run_limit, client)
        delay = rng.uniform(0, window)
        if began:
            time.sleep(delay)
        early_end = client.poll()
        _end(client)
        log.write("== killed %.2f s into the drain (drain began: %s)\n" % (delay, began))

        log.write("== the run that finishes\n")
        client = start_client(args.client, env, log)
        finished = wait_for(lambda: queued_count(store) == 0 and
                            all(stand_in.received(name) > 0 for name in names), args.run_limit, client)
        _end(client)
        visits = [stand_in.receptions(name) for name in names]
        return {"run": number, "began": began, "delay": delay, "finished": finished,
                "counts": [len(v) for v in visits], "visits": visits,
                "ended_by_itself": early_end is not None, "folder": folder}
    finally:
        stand_in.stop()
        log.close()


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--client", help="the client binary (default: build/release/klvr, else build/test/klvr)")
    parser.add_argument("--runs", type=int, default=40, help="runs, one kill each (default 40)")
    parser.add_argument("--recordings", type=int, default=4, help="recordings queued per run (default 4)")
    parser.add_argument("--reply-after", type=float, default=1.0, metavar="SECONDS",
                        help="how long the service takes to answer each upload (default 1)")
    parser.add_argument("--window", type=float, metavar="SECONDS",
                        help="the kill falls this long after the drain began, at most "
                             "(default: recordings x reply-after, which the drain lasts at least)")
    parser.add_argument("--run-limit", type=float, default=60.0, metavar="SECONDS",
                        help="time limit of each start of the client in a run (default 60)")
    parser.add_argument("--seed", type=int, help="seed of the kill moments, to repeat a series")
    parser.add_argument("--platform", default="offscreen", help="QT_QPA_PLATFORM of the client")
    parser.add_argument("--work", help="folder for the runs (default: a temporary one)")
    parser.add_argument("--keep", action="store_true", help="keep the runs' folders and logs")
    parser.add_argument("--verbose", action="store_true", help="one line per run")
    args = parser.parse_args(argv)
    if args.runs < 1 or args.recordings < 1 or args.run_limit <= 0 or args.reply_after < 0:
        parser.error("runs and recordings must be at least 1, the limits positive")
    if args.client is None:
        for candidate in ("build/release/klvr", "build/test/klvr"):
            if os.access(os.path.join(ROOT, candidate), os.X_OK):
                args.client = os.path.join(ROOT, candidate)
                break
        else:
            parser.error("no client binary found: build it (./run or the test build) or give --client")
    args.client = os.path.abspath(args.client)

    def on_signal(number, _frame):
        _end_all()
        sys.exit(128 + number)

    signal.signal(signal.SIGINT, on_signal)
    signal.signal(signal.SIGTERM, on_signal)

    work = os.path.abspath(args.work) if args.work else tempfile.mkdtemp(prefix="klvr-drain-kills-")
    os.makedirs(work, exist_ok=True)
    seed_value = args.seed if args.seed is not None else random.SystemRandom().randrange(1 << 30)
    rng = random.Random(seed_value)
    totals = {"runs": 0, "recordings": 0, "lost": 0, "repeated": 0, "shown": 0, "new_visits": 0,
              "unfinished": 0, "worst": 0}
    try:
        for number in range(1, args.runs + 1):
            result = one_run(number, args, work, rng)
            counts = result["counts"]
            lost = sum(1 for c in counts if c == 0)
            repeated = sum(c - 1 for c in counts if c > 1)
            # A reception into a visit that had the recording already: the list showed it.
            shown = sum(len(v) - len(set(v)) for v in result["visits"])
            new_visits = sum(len(set(v)) - 1 for v in result["visits"] if v)
            totals["runs"] += 1
            totals["recordings"] += len(counts)
            totals["lost"] += lost
            totals["repeated"] += repeated
            totals["shown"] += shown
            totals["new_visits"] += new_visits
            totals["worst"] = max(totals["worst"], repeated)
            totals["unfinished"] += 0 if result["finished"] else 1
            if args.verbose:
                print("run %d: kill %.2f s into the drain%s%s, received %s, lost %d, repeated %d "
                      "(where the list showed it %d, as new visits %d)%s" % (
                          number, result["delay"], "" if result["began"] else " (drain not seen)",
                          " (the client had ended by itself)" if result["ended_by_itself"] else "", counts,
                          lost, repeated, shown, new_visits, "" if result["finished"] else ", did not finish"),
                      flush=True)
            if not args.keep and result["finished"] and lost == 0 and repeated <= 1 and shown == 0:
                shutil.rmtree(result["folder"], ignore_errors=True)
    finally:
        _end_all()
        if not args.keep and not args.work:
            leftovers = [name for name in os.listdir(work) if name.startswith("run-")]
            if not leftovers:
                shutil.rmtree(work, ignore_errors=True)
            else:
                print("runs kept for a look: " + work, file=sys.stderr)
    print("seed %d" % seed_value)
    print("runs %(runs)d recordings %(recordings)d lost %(lost)d repeated %(repeated)d "
          "(where the list showed the audio %(shown)d, as new visits %(new_visits)d; "
          "unfinished %(unfinished)d, most repeats in one run %(worst)d)" % totals)
    return 0 if (totals["lost"] == 0 and totals["shown"] == 0 and totals["worst"] <= 1 and
                 totals["unfinished"] == 0) else 1


if __name__ == "__main__":
    sys.exit(main())
