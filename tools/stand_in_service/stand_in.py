#!/usr/bin/env python3
"""Local stand-in of the KLVR service, for ./run and end-to-end tests.

Answers the API, the chat history and the public site's probe on 127.0.0.1 with the demo data
of demo_data.py, keeps what the card actions, uploads and saves change in memory, and can record
every request it receives as one JSON line.

Standard library only. See README.md for the options and the demo sign-in.
"""

import argparse
import base64
import copy
import hashlib
import datetime
import json
import mimetypes
import mmap
import os
import re
import secrets
import shutil
import signal
import struct
import sys
import tempfile
import threading
import traceback
import urllib.parse
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

# Runs from the source tree: leave no compiled files behind in it.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import demo_data as demo  # noqa: E402

HOST = "127.0.0.1"
API_PATHS = ("/KelvoraAiNotes/api/", "/KelvoraAiNotes/api//")
CHAT_PATHS = ("/KelvoraAiNotes/chat.php/", "/KelvoraAiNotes/chat.php")
SOCKET_PATH = "/websock/kelvora/"
# Where stored files are served: their own folder, and below the API's address for the ticket
# attachments, whose paths are relative to it.
FILE_PATHS = (demo.FILES_PATH, API_PATHS[0] + demo.ATTACHMENT_PREFIX)
SOCKET_GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
MAX_FRAME = 1024 * 1024
# The largest file the client lets a clinician pick for upload (VisitSaveServices::largestUploadBytes
# in the client), with room for the form's fields and the multipart framing around it.
LARGEST_UPLOAD = 2 * 1024 * 1024 * 1024
MAX_BODY = LARGEST_UPLOAD + 1024 * 1024
# A body larger than this is kept in a temporary file (mapped, never read whole into memory) and
# recorded by its length only.
SPOOL_ABOVE = 32 * 1024 * 1024
SAFE_SERVED_NAME = re.compile(r"[A-Za-z0-9][A-Za-z0-9._-]{0,159}")


class Refused(Exception):
    """A request the service answers with "status": "error" and this message."""


# ---------------------------------------------------------------- request bodies


def header_parameters(value):
    """Splits `type/sub; a=b; c="d"` into the lower-cased type and its parameters."""
    parts = []
    current = []
    quoted = False
    for ch in value:
        if ch == '"':
            quoted = not quoted
        if ch == ";" and not quoted:
            parts.append("".join(current))
            current = []
        else:
            current.append(ch)
    parts.append("".join(current))
    main = parts[0].strip().lower()
    params = {}
    for part in parts[1:]:
        if "=" not in part:
            continue
        name, _, raw = part.partition("=")
        raw = raw.strip()
        if len(raw) >= 2 and raw[0] == '"' and raw[-1] == '"':
            raw = raw[1:-1].replace('\\"', '"').replace("\\\\", "\\")
        params[name.strip().lower()] = raw
    return main, params


class Unavailable(Exception):
    """The service cannot answer this request now: HTTP 503."""


class FilePart:
    def __init__(self, field, filename, content_type, data):
        self.field = field
        self.filename = filename
        self.content_type = content_type
        self.data = data


def parse_multipart(body, boundary):
    """The text fields (in order) and the file parts of a multipart/form-data body. The body is
    bytes or a mapped file; a file part of a mapped body is a view of it, not a copy."""
    fields = {}
    files = []
    delimiter = b"--" + boundary.encode("latin-1")
    view = memoryview(body)
    start = body.find(delimiter)
    # Before the first delimiter stands the preamble; "--" after one closes the body.
    while start >= 0:
        after = start + len(delimiter)
        if body[after:after + 2] == b"--":
            break
        following = body.find(delimiter, after)
        end = following if following >= 0 else len(body)
        begin = after + 2 if body[after:after + 2] == b"\r\n" else after
        head_end = body.find(b"\r\n\r\n", begin, end)
        start = following
        if head_end < 0:
            continue
        data_begin, data_end = head_end + 4, end
        if data_end - data_begin >= 2 and body[data_end - 2:data_end] == b"\r\n":
            data_end -= 2
        headers = {}
        for line in bytes(body[begin:head_end]).split(b"\r\n"):
            name, _, value = line.decode("utf-8", "replace").partition(":")
            headers[name.strip().lower()] = value.strip()
        _, disposition = header_parameters(headers.get("content-disposition", ""))
        field = disposition.get("name")
        if field is None:
            continue
        data = body[data_begin:data_end] if isinstance(body, bytes) else view[data_begin:data_end]
        if "filename" in disposition:
            files.append(FilePart(field, disposition["filename"],
                                  headers.get("content-type", "application/octet-stream"), data))
        else:
            fields[field] = bytes(data).decode("utf-8", "replace")
    return fields, files


class Request:
    def __init__(self, method, path, query, headers, body):
        self.method = method
        self.path = path
        self.query = query
        self.headers = headers
        self.body = body
        self.json = None
        self.fields = {}
        self.files = []
        content_type, params = header_parameters(headers.get("Content-Type", "") or "")
        if content_type == "multipart/form-data" and params.get("boundary"):
            self.fields, self.files = parse_multipart(body, params["boundary"])
        elif isinstance(body, bytes) and body.strip():
            try:
                self.json = json.loads(body.decode("utf-8"))
            except (UnicodeDecodeError, ValueError):
                self.json = None

    def value(self, key, default=None):
        """A value from the JSON body or, for forms, from the text fields."""
        if isinstance(self.json, dict) and key in self.json:
            return self.json[key]
        return self.fields.get(key, default)

    def text(self, key, default=""):
        value = self.value(key)
        if value is None:
            return default
        if isinstance(value, bool):
            return "true" if value else "false"
        return str(value)

    def file(self, field):
        for part in self.files:
            if part.field == field:
                return part
        return None


# ---------------------------------------------------------------- recording


class Recorder:
    """Appends one JSON line per request. The file holds what clients send, credentials
    included, so it is created readable by its owner only."""

    def __init__(self, path):
        self._lock = threading.Lock()
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o600)
        self._file = os.fdopen(fd, "a", encoding="utf-8")

    def write(self, method, raw_path, headers, body):
        split = urllib.parse.urlsplit(raw_path)
        entry = {
            "time": datetime.datetime.now().isoformat(timespec="milliseconds"),
            "method": method,
            "path": split.path,
            "query": split.query,
            "headers": [[name, value] for name, value in headers.items()],
        }
        if not isinstance(body, bytes):
            # A spooled upload of up to gigabytes: its length only.
            entry["body"] = ""
            entry["bodyEncoding"] = "omitted"
            entry["bodyLength"] = len(body)
        else:
            try:
                entry["body"] = body.decode("utf-8")
                entry["bodyEncoding"] = "text"
            except UnicodeDecodeError:
                entry["body"] = base64.b64encode(body).decode("ascii")
                entry["bodyEncoding"] = "base64"
        line = json.dumps(entry, ensure_ascii=False)
        with self._lock:
            self._file.write(line + "\n")
            self._file.flush()

    def close(self):
        with self._lock:
            self._file.close()


# ---------------------------------------------------------------- demo files


def tone_wav(seconds=1.0, rate=8000):
    frames = bytearray()
    count = int(seconds * rate)
    for i in range(count):
        # A soft 440 Hz square-ish tone, good enough for a player to show progress.
        sample = 3000 if (i * 440 * 2 // rate) % 2 == 0 else -3000
        frames += struct.pack("<h", sample)
    header = b"RIFF" + struct.pack("<I", 36 + len(frames)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16)
    header += b"data" + struct.pack("<I", len(frames))
    return header + bytes(frames)


def portrait_png(index, size=96):
    """A plain portrait stand-in: a head and shoulders on a coloured ground."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    grounds = [(90, 140, 200), (200, 120, 90), (120, 170, 110)]
    ground = grounds[index % len(grounds)]
    rows = bytearray()
    for y in range(size):
        rows.append(0)
        for x in range(size):
            head = (x - size / 2) ** 2 + (y - size * 0.38) ** 2 < (size * 0.18) ** 2
            body = (x - size / 2) ** 2 + (y - size * 1.0) ** 2 < (size * 0.4) ** 2
            rows += bytes((240, 220, 200)) if head or body else bytes(ground)
    ihdr = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(rows)))
            + chunk(b"IEND", b""))


# The font catalogue: faces served from the fonts the set-up script installs (Debian font
# packages), by file name. Every face the client asks for is served: one not packaged is served as
# the nearest installed face, as a catalogue holding them all would serve a face of that kind.
# Other names are refused.
FONTS_PATH = "/fonts/"
FONT_FOLDERS = ("/usr/share/fonts/truetype", "/usr/share/fonts/opentype")
FACE_FILE = re.compile(r"[A-Za-z0-9]+-[A-Za-z]+\.ttf")
STAND_IN_FACES = {
    "RobotoCondensed-Black.ttf": "RobotoCondensed-Bold.ttf",
    "Handjet-Light.ttf": "Lato-Light.ttf",
    "AbrilFatface-Regular.ttf": "DejaVuSerif-Bold.ttf",
    "NunitoSans-Regular.ttf": "OpenSans-Regular.ttf",
    "Merriweather-Regular.ttf": "DejaVuSerif.ttf",
    "Montserrat-Regular.ttf": "DejaVuSans.ttf",
}


def font_file(name):
    for folder in FONT_FOLDERS:
        for root, _dirs, files in os.walk(folder):
            if name in files:
                with open(os.path.join(root, name), "rb") as source:
                    return source.read()
    return None


def installed_face(name):
    if not FACE_FILE.fullmatch(name):
        return None
    data = font_file(name)
    if data is None and name in STAND_IN_FACES:
        data = font_file(STAND_IN_FACES[name])
    return data


def logo_png(width=120, height=40):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            inside = 6 <= x < width - 6 and 6 <= y < height - 6
            rows += bytes((20, 90, 160)) if inside else bytes((255, 255, 255))
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(rows)))
            + chunk(b"IEND", b""))


# The flag origin: "/w40/<code>.png" for a two-letter country code, a 40-pixel-wide picture of
# three bands in colours drawn from the code (a stand-in, not the country's real flag).
FLAGS_PATH = "/w40/"
FLAG_FILE = re.compile(r"[a-z]{2}\.png")


def flag_png(code, width=40, height=27):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    seed = zlib.crc32(code.encode("ascii"))
    bands = [bytes(((seed >> (8 * i + j)) * 73 % 256 for j in range(3))) for i in range(3)]
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        band = bands[min(2, y * 3 // height)]
        for _x in range(width):
            rows += band
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(rows)))
            + chunk(b"IEND", b""))


# ---------------------------------------------------------------- the service


def public(row):
    """A row without the service's own bookkeeping keys."""
    return {key: value for key, value in row.items() if not key.startswith("_")}


def success(data=None, message="Success", **extra):
    reply = {"status": "success", "message": message}
    if data is not None:
        reply["data"] = data
    reply.update(extra)
    return reply


def parse_day(text):
    text = (text or "").strip()
    for pattern in ("%Y-%m-%d", "%m/%d/%Y"):
        try:
            return datetime.datetime.strptime(text[:10], pattern).date()
        except ValueError:
            pass
    return None


def parse_time(text):
    text = (text or "").strip().upper()
    for pattern in ("%H:%M", "%I:%M %p", "%I:%M%p", "%H:%M:%S"):
        try:
            return datetime.datetime.strptime(text, pattern).time()
        except ValueError:
            pass
    return None


def with_encoded_apostrophes(value):
    """The value with every apostrophe of its texts written as the service writes it: &#039;."""
    if isinstance(value, str):
        return value.replace("'", "&#039;")
    if isinstance(value, list):
        return [with_encoded_apostrophes(item) for item in value]
    if isinstance(value, dict):
        return {key: with_encoded_apostrophes(item) for key, item in value.items()}
    return value


def visit_day(visit):
    return datetime.date.fromisoformat(visit["booktime_date"][:10])


def is_deleted(visit):
    return visit["booktime_status"] == "0"


def is_read(visit):
    return visit["is_read"] == demo.READ


def is_paused(visit):
    kind = (visit.get("audioType") or "").lower()
    if visit.get("status") != "2":
        return False
    if kind == "upload":
        return True
    if visit.get("audio_status") == "3":
        return False
    if kind == "dictate":
        return bool(visit.get("file_name"))
    return kind == "record"


class Service:
    def __init__(self, origin, data_dir, complete_after, sessions_file=None, expire_sessions=False):
        self.origin = origin
        self.data_dir = os.path.realpath(data_dir)
        self.complete_after = complete_after
        self.lock = threading.RLock()
        self.tokens = set()
        self.sessions_file = sessions_file
        if sessions_file:
            self._load_sessions(expire_sessions)
        self.timers = []
        self.stored = 0
        self.generation = {}
        self.state = demo.build(origin)
        self._write_demo_file(demo.DEMO_AUDIO, tone_wav())
        self._write_demo_file(demo.DEMO_HEADER_LOGO, logo_png())
        for index, name in enumerate(demo.scribe_pictures()):
            self._write_demo_file(name, portrait_png(index))
        self._write_demo_file(demo.DEMO_FOOTER_LOGO, logo_png(60, 60))

    # ---- files

    def _write_demo_file(self, name, data):
        with open(os.path.join(self.data_dir, name), "wb") as out:
            out.write(data)

    def store_upload(self, part, prefix):
        """Stores an uploaded file under a name of the service's own making; the client's file
        name contributes only its last segment, reduced to harmless characters."""
        original = re.split(r"[\\/]", part.filename or "")[-1]
        cleaned = re.sub(r"[^A-Za-z0-9._-]", "_", original).lstrip("._-")[:80] or "upload.bin"
        flags = os.O_WRONLY | os.O_CREAT | os.O_EXCL | getattr(os, "O_NOFOLLOW", 0)
        while True:
            with self.lock:
                self.stored += 1
                name = f"{prefix}_{self.stored:04d}_{cleaned}"
            path = os.path.join(self.data_dir, name)
            if os.path.dirname(os.path.realpath(path)) != self.data_dir:
                raise Refused("Invalid file name")
            try:
                fd = os.open(path, flags, 0o600)
            except FileExistsError:
                # Left by an earlier run in the same folder: never overwrite, take the next number.
                continue
            with os.fdopen(fd, "wb") as out:
                out.write(part.data)
            return name

    def served_file(self, name):
        if not SAFE_SERVED_NAME.fullmatch(name):
            return None
        path = os.path.join(self.data_dir, name)
        if os.path.dirname(os.path.realpath(path)) != self.data_dir or not os.path.isfile(path):
            return None
        with open(path, "rb") as source:
            return source.read()

    def file_url(self, name):
        return demo.file_url(self.origin, name)

    # ---- sessions

    def _load_sessions(self, expire):
        """The sign-ins of earlier runs kept in the sessions file: still taken, or, when they
        expired, refused (and forgotten, so that a later run refuses them too)."""
        try:
            with open(self.sessions_file, encoding="utf-8") as kept:
                earlier = {line.strip() for line in kept if line.strip()}
        except FileNotFoundError:
            earlier = set()
        if expire:
            self._write_sessions(set())
        else:
            self.tokens |= earlier

    def _write_sessions(self, tokens):
        flags = os.O_WRONLY | os.O_CREAT | os.O_TRUNC | getattr(os, "O_NOFOLLOW", 0)
        fd = os.open(self.sessions_file, flags, 0o600)
        with os.fdopen(fd, "w", encoding="utf-8") as out:
            out.writelines(token + "\n" for token in sorted(tokens))

    def remember_session(self, token):
        with self.lock:
            self.tokens.add(token)
            if self.sessions_file:
                self._write_sessions(self.tokens)

    def authorised(self, headers):
        value = (headers.get("Authorization") or "").strip()
        if not value.startswith("Bearer"):
            return False
        token = value[len("Bearer"):].strip()
        with self.lock:
            return bool(token) and token in self.tokens

    # ---- timers

    def later(self, seconds, action, *args):
        timer = threading.Timer(max(0.0, seconds), action, args=args)
        timer.daemon = True
        with self.lock:
            self.timers = [t for t in self.timers if t.is_alive()]
            self.timers.append(timer)
        timer.start()

    def stop(self):
        with self.lock:
            for timer in self.timers:
                timer.cancel()
            self.timers = []

    # ---- helpers

    def find_visit(self, appointment_id=None, audio_id=None):
        for visit in self.state["visits"]:
            if appointment_id and visit["bookingappointment_id"] == str(appointment_id):
                return visit
        for visit in self.state["visits"]:
            if audio_id and visit["audioId"] == str(audio_id):
                return visit
        return None

    def new_ids(self):
        s = self.state
        ids = (str(s["next_appointment_id"]), str(s["next_patient_id"]), str(s["next_audio_id"]))
        s["next_appointment_id"] += 1
        s["next_patient_id"] += 1
        s["next_audio_id"] += 1
        return ids

    def new_visit(self, kind, day, moment, *, name=None, gender=None, age=None, reason=""):
        appointment_id, patient_id, audio_id = self.new_ids()
        visit = demo.visit_row(self.origin, day, moment.strftime("%H:%M"), appointment_id, audio_id,
                               patient_id, kind, "2", audio_status="3", reason=reason,
                               patient_name=name, gender=gender, age=age)
        if name:
            first, _, last = name.partition(" ")
            visit["patient_fname"] = first
            visit["patient_lname"] = last or None
            self.state["patients"].append({
                "patient_id": patient_id, "mrn": None, "patient_fname": first,
                "patient_lname": last or None, "patientname": name, "gender": gender,
                "patient_age": age,
            })
        self.state["visits"].append(visit)
        return visit

    def complete(self, appointment_id, generation):
        with self.lock:
            if self.generation.get(appointment_id) != generation:
                return
            visit = self.find_visit(appointment_id=appointment_id)
            if visit is None:
                return
            kind = (visit.get("audioType") or "record").lower()
            if kind == "dictate":
                visit["status"] = "3"
            else:
                # A picked file is processed like a captured conversation.
                visit["audioType"] = "record"
                visit["status"] = "1"
            visit["audio_status"] = "1"
            visit["is_read"] = demo.UNREAD
            visit["assembly_ai_content"] = demo.transcript(visit.get("patient_name"))
            note_id = self.state["next_note_id"]
            self.state["next_note_id"] += 1
            self.state["notes"][visit["audioId"]] = demo.soap_note(
                self.origin, visit, self.state["today"], note_id)

    # ---------------------------------------------------------------- sign-in and account

    def chkUserWebLogin(self, req):
        user = req.text("txtUserName").strip().lower()
        password = req.text("txtPassword")
        if not user or not password:
            raise Refused("Please enter your e-mail and password")
        if user != demo.DEMO_EMAIL or not secrets.compare_digest(password, self.state["password"]):
            raise Refused("Invalid e-mail or password")
        token = secrets.token_urlsafe(32)
        self.remember_session(token)
        return success({"jwt": token, "provider_id": str(demo.PROVIDER_ID), "email": demo.DEMO_EMAIL},
                       "Login successful")

    def _known_email(self, req):
        if req.text("txtForGotEmail").strip().lower() != demo.DEMO_EMAIL:
            raise Refused("No account is registered with this e-mail")

    def forgotPasswordOTPSend(self, req):
        self._known_email(req)
        return success(message="A verification code was sent to your e-mail")

    def forgotPasswordOTPVerify(self, req):
        self._known_email(req)
        if req.text("txtVerifyOTP").strip() != demo.DEMO_CODE:
            raise Refused("Invalid verification code")
        return success(message="Code verified")

    def resetPasswordRequest(self, req):
        self._known_email(req)
        new, confirm = req.text("txtNewPass"), req.text("txtConfirmPass")
        if not new:
            raise Refused("Please enter a new password")
        if new != confirm:
            raise Refused("Passwords do not match")
        self.state["password"] = new
        return success(message="Your password has been reset")

    def directSignupProvider(self, req):
        email = req.text("txtProvEmail").strip().lower()
        if not email:
            raise Refused("Please enter your e-mail")
        if email == demo.DEMO_EMAIL:
            raise Refused("This e-mail is already registered")
        return success(message="Verification codes were sent to your e-mail and mobile number")

    def _resend(self, req):
        return success(message="A new code was sent")

    signUpProviderResendMobileOTPSend = _resend
    signUpProviderResendEmailOTPSend = _resend

    def _check_code(self, req):
        # The sign-up code panels take five digits: the demo code's first five stand for it there.
        if req.text("txtVerifyOTP").strip() not in (demo.DEMO_CODE, demo.DEMO_CODE[:5]):
            raise Refused("Invalid verification code")
        return success(message="Code verified")

    signupProvMobileOTPVerify = _check_code
    signupProvEmailOTPVerify = _check_code

    def getScribeDetails(self, req):
        return success(copy.deepcopy(self.state["scribes"]))

    # ---------------------------------------------------------------- profile and settings

    def getUserBasicInfo(self, req):
        return success([copy.deepcopy(self.state["profile"])])

    def getMasterSpecialty(self, req):
        return success(copy.deepcopy(self.state["specialities"]))

    PROFILE_FORM = {
        "txtProvTitle": "title", "txtProvName": "provider_name", "txtProvSpecialtyId": "speciality",
        "txtProvSpecialtyName": "specialty_name", "txtPracticeName": "practice_name",
        "txtProvSign": "provider_signature", "txtProvEmail": "email", "txtProvPhone": "mobile",
        "txtProvCountryCode": "country_code", "txtAddress1": "adr1", "txtAddress2": "adr2",
        "txtCity": "city", "txtState": "state", "txtZipcode": "zip",
    }

    def saveUserBasicInfoNew(self, req):
        profile = self.state["profile"]
        for field, key in self.PROFILE_FORM.items():
            if field in req.fields:
                profile[key] = req.fields[field]
        if "txtProvName" in req.fields:
            name = req.fields["txtProvName"].strip()
            if name.startswith(profile.get("title") or "\0"):
                name = name[len(profile["title"]):].strip()
            first, _, last = name.partition(" ")
            profile["f_name"], profile["l_name"] = first or None, last or None
        picture = req.file("imageUpload")
        if picture is not None:
            profile["profileImagePath"] = self.file_url(self.store_upload(picture, "profile"))
        return success(message="Profile updated successfully")

    def clearProfilePic(self, req):
        self.state["profile"]["profileImagePath"] = None
        return success(message="Profile picture removed")

    def userChangePassword(self, req):
        if not secrets.compare_digest(req.text("txtOldPass"), self.state["password"]):
            raise Refused("The current password is incorrect")
        new, confirm = req.text("txtNewPass"), req.text("txtConfirmPass")
        if not new:
            raise Refused("Please enter a new password")
        if new != confirm:
            raise Refused("Passwords do not match")
        self.state["password"] = new
        return success(message="Password changed successfully")

    def profileProviderMobileOTPSend(self, req):
        if not req.text("txtProvMobileNo").strip():
            raise Refused("Please enter a mobile number")
        return success(message="A verification code was sent to your mobile number")

    def profileProviderMobileOTPVerify(self, req):
        if req.text("txtVerifyOTP").strip() != demo.DEMO_CODE:
            raise Refused("Invalid verification code")
        self.state["profile"]["mobile"] = req.text("txtProvMobileNo")
        self.state["profile"]["country_code"] = req.text("txtProvMobileCountryCode")
        return success(message="Mobile number verified")

    def saveDefaultPromptConsent(self, req):
        profile = self.state["profile"]
        template_id = req.value("defPromptId")
        profile["defprompt_id"] = None if template_id is None else str(template_id)
        profile["defprompt_name"] = req.value("defPromptName")
        profile["isenable_patconsent"] = "yes" if req.text("isEnableConsent").lower() == "yes" else "no"
        profile["patconsent_content"] = req.value("consentText")
        return success(message="Preferences saved")

    def getProviderPrivacy(self, req):
        return success([{"is_hipaaenable": self.state["privacy"]}])

    def saveProviderPrivacy(self, req):
        self.state["privacy"] = "Yes" if req.text("isHipaa").lower() == "yes" else "No"
        return success(message="Privacy setting saved")

    def getDoctorScribe(self, req):
        return success([copy.deepcopy(self.state["scribe_detail"])])

    def getDoctorSchedule(self, req):
        return success(copy.deepcopy(self.state["schedule"]))

    def storeScheduleData(self, req):
        given = req.value("schedule")
        if not isinstance(given, dict):
            raise Refused("Invalid schedule")
        days = {day: None for day in demo.WEEKDAYS}
        for day, hours in given.items():
            if not isinstance(hours, dict) or parse_time(hours.get("start")) is None \
                    or parse_time(hours.get("end")) is None:
                raise Refused(f"Invalid hours for {day}")
            days[str(day)] = {"start": hours["start"], "end": hours["end"],
                              "isActive": bool(hours.get("isActive", True))}
        self.state["schedule"] = days
        return success(message="Schedule saved")

    # ---------------------------------------------------------------- visits

    FILTERS = ("un_read", "read", "deleted", "paused", "ehr_status", "all")

    def _visits_of(self, req):
        chosen = req.value("selDate")
        day = parse_day(chosen) if chosen else None
        if chosen and day is None:
            raise Refused("Invalid date")
        rows = self.state["visits"]
        if day is not None:
            rows = [v for v in rows if visit_day(v) == day]
        return rows

    def getAppointmentList(self, req):
        rows = self._visits_of(req)
        chosen = next((key for key in self.FILTERS if str(req.value(key, "")) == "1"), "all")
        live = [v for v in rows if not is_deleted(v)]
        if chosen == "deleted":
            picked = [v for v in rows if is_deleted(v)]
        elif chosen == "paused":
            picked = [v for v in live if is_paused(v)]
        elif chosen == "ehr_status":
            picked = [v for v in live if v["ehr_posted_status"] == "1"]
        elif chosen == "read":
            picked = [v for v in live if not is_paused(v) and is_read(v)]
        elif chosen == "un_read":
            picked = [v for v in live if not is_paused(v) and not is_read(v)]
        else:
            picked = live
        picked = sorted(picked, key=lambda v: v["booktime_date"])
        picked = sorted(picked, key=visit_day, reverse=True)
        return success([public(copy.deepcopy(v)) for v in picked])

    def get_dropdown_counts_2(self, req):
        rows = self._visits_of(req)
        live = [v for v in rows if not is_deleted(v)]
        active = [v for v in live if not is_paused(v)]
        return success({
            "read_count": sum(1 for v in active if is_read(v)),
            "unread_count": sum(1 for v in active if not is_read(v)),
            "ehr_posted_count": sum(1 for v in live if v["ehr_posted_status"] == "1"),
            "inactive_count": sum(1 for v in rows if is_deleted(v)),
            "paused_status": sum(1 for v in live if is_paused(v)),
        })

    def is_read_verification(self, req):
        visit = self.find_visit(appointment_id=req.text("is_read_bookingappointment_id"))
        if visit is None:
            raise Refused("Appointment not found")
        action = req.text("action_type", "read") or "read"
        if action == "read":
            # The one action marks a visit read and an already read one unread again: the client
            # sends it for both of its entries, "Read" and "Unread".
            if is_read(visit):
                visit["is_read"] = demo.UNREAD
                return success(message="Marked as unread")
            visit["is_read"] = demo.READ
            return success(message="Marked as read")
        if action == "restore":
            visit["booktime_status"] = "1"
            return success(message="Restored successfully")
        if action == "post_hr":
            posted = visit["ehr_posted_status"] == "1"
            visit["ehr_posted_status"] = "0" if posted else "1"
            return success(message="Removed from EHR" if posted else "Posted to EHR")
        raise Refused("Unknown action type")

    def deleteSoapNote(self, req):
        visit = self.find_visit(appointment_id=req.text("AppointmentId"))
        if visit is None:
            raise Refused("Appointment not found")
        visit["booktime_status"] = "0"
        return success(message="Deleted Successfully.")

    def addUnknownAppAudioContent(self, req):
        kind = req.text("txtAudioType").strip().lower()
        if kind not in ("record", "dictate", "upload"):
            raise Refused("Invalid audio type")
        moment = parse_time(req.text("usrSysTime")) or datetime.datetime.now().time()
        visit = self.new_visit(kind, self.state["today"], moment)
        ids = (visit["bookingappointment_id"], visit["patient_id"], visit["audioId"])
        return {
            "AppointmentId": ids[0],
            "PatientId": ids[1],
            "AudioId": ids[2],
            "message": "Appointment created",
            "status": "success",
            "data": {
                "resStatus": "success",
                "resMessgae": "Appointment created",
                "appointment_id": ids[0],
                "patient_id": ids[1],
                "audioId": ids[2],
                "generalProviderId": demo.PROVIDER_ID,
            },
        }

    def addDirectVisitMobile(self, req):
        name = req.text("PatientName").strip()
        if not name:
            raise Refused("Please enter the patient's name")
        day = parse_day(req.text("ApptDate")) or self.state["today"]
        moment = parse_time(req.text("ApptTime")) or datetime.time(9, 0)
        visit = self.new_visit("record", day, moment, name=name, gender=req.value("genderTxt"),
                               age=req.value("age"), reason=req.text("ApptReason"))
        return success(message="Appointment created successfully",
                       AppointmentId=visit["bookingappointment_id"])

    def getPatientList(self, req):
        needle = req.text("txtSearch").strip().lower()
        rows = [p for p in self.state["patients"]
                if not needle or needle in (p.get("patientname") or "").lower()
                or needle in (p.get("mrn") or "").lower()]
        return success(copy.deepcopy(rows))

    def getAppType(self, req):
        return success(copy.deepcopy(self.state["patient_types"]))

    def _take_patient_form(self, visit, req):
        """What the add-patient form sent for a visit that already exists: its patient, reason
        and time replace the blanks the visit was created with; an empty value keeps the old one."""
        name = req.text("PatientName").strip()
        if name:
            first, _, last = name.partition(" ")
            visit["patient_name"] = name
            visit["patient_fname"] = first
            visit["patient_lname"] = last or None
            known = next((p for p in self.state["patients"] if p["patient_id"] == visit["patient_id"]), None)
            if known is None:
                self.state["patients"].append({
                    "patient_id": visit["patient_id"], "mrn": None, "patient_fname": first,
                    "patient_lname": last or None, "patientname": name,
                    "gender": req.value("genderTxt"), "patient_age": req.value("age"),
                })
        for key, field in (("gender", "genderTxt"), ("age", "age")):
            value = req.value(field)
            if value not in (None, ""):
                visit[key] = value
        reason = req.text("ApptReason").strip()
        if reason:
            visit["appreason_name"] = reason
            visit["reason_forvisit"] = reason
            visit["visit_cc"] = reason
        day = parse_day(req.text("ApptDate"))
        moment = parse_time(req.text("ApptTime"))
        if day or moment:
            old = datetime.datetime.strptime(visit["booktime_date"], "%Y-%m-%d %H:%M:%S")
            new = datetime.datetime.combine(day or old.date(), moment or old.time())
            visit["booktime_date"] = demo.wire_stamp(new)
            visit["appDate"] = demo.us_date(new.date())
            visit["start_time"] = new.strftime("%I:%M %p")

    def addPelmarAppAudioContent(self, req):
        audio = req.file("audioFile")
        if audio is None:
            raise Refused("No audio file was received")
        visit = self.find_visit(appointment_id=req.text("AppointmentId"), audio_id=req.text("AudioId"))
        if visit is None:
            kind = req.text("txtAudioType").strip().lower() or "record"
            if kind not in ("record", "dictate", "upload"):
                kind = "record"
            visit = self.new_visit(kind, parse_day(req.text("ApptDate")) or self.state["today"],
                                   parse_time(req.text("ApptTime")) or datetime.datetime.now().time(),
                                   name=req.text("PatientName").strip() or None,
                                   gender=req.value("genderTxt"), age=req.value("age"),
                                   reason=req.text("ApptReason"))
        else:
            self._take_patient_form(visit, req)
        stored = self.store_upload(audio, "visit_" + visit["bookingappointment_id"])
        visit["audioFile"] = self.file_url(stored)
        visit["file_name"] = stored
        length = req.text("duration").strip()
        if re.fullmatch(r"\d{2}:\d{2}:\d{2}", length):
            visit["audio_length"] = length
        appointment_id = visit["bookingappointment_id"]
        generation = self.generation.get(appointment_id, 0) + 1
        self.generation[appointment_id] = generation
        if req.text("is_from").endswith("_pause"):
            visit["status"] = "2"
            visit["audio_status"] = "1"
            message = "Audio saved; the visit is paused"
        else:
            visit["status"] = "0"
            visit["audio_status"] = "1"
            self.later(self.complete_after, self.complete, appointment_id, generation)
            message = "Audio uploaded successfully"
        return success({"appointment_id": appointment_id, "audioId": visit["audioId"],
                        "patient_id": visit["patient_id"]}, message)

    # ---------------------------------------------------------------- notes and writing aids

    def getAudioSoapNote(self, req):
        if req.text("AudioId") in demo.FAILING_NOTES:
            raise Unavailable("the note service is down for this visit")
        note = self.state["notes"].get(req.text("AudioId"))
        return {"status": "success", "message": "Note found" if note else "No note yet",
                "SOAP": [copy.deepcopy(note)] if note else []}

    def saveSoapNote(self, req):
        note = self.state["notes"].get(req.text("AudioId"))
        if note is None:
            raise Refused("Note not found")
        key = demo.NOTE_FIELD_TYPES.get(req.text("fieldType"))
        if key is None:
            raise Refused("Unknown note section")
        note[key] = req.text("soapNoteText")
        note["updatedate"] = demo.wire_stamp(datetime.datetime.now())
        return success(message="Note saved")

    def getAddendumDetails(self, req):
        audio_id = req.text("audio_id")
        return success([public(copy.deepcopy(a)) for a in self.state["addenda"] if a["_audio_id"] == audio_id])

    def saveAddendumAudioFile(self, req):
        audio_id = req.text("audio_id")
        if not audio_id:
            raise Refused("Missing audio id")
        part = req.file("audio_file") if req.text("has_audio") == "1" else None
        name = self.store_upload(part, "addendum") if part is not None else None
        number = self.state["next_addendum_id"]
        self.state["next_addendum_id"] += 1
        self.state["addenda"].append(demo.addendum_row(
            self.origin, number, audio_id, datetime.date.today(), audio_name=name,
            size=req.text("file_size"), length=req.text("audio_length"),
            description=req.text("description"),
            transcribe="Transcription of the addendum." if name else ""))
        return success(message="Addendum saved")

    def getAllMacroDetails(self, req):
        return success(copy.deepcopy(self.state["macros"]))

    def deleteMacro(self, req):
        wanted = req.text("id")
        before = len(self.state["macros"])
        self.state["macros"] = [m for m in self.state["macros"] if str(m["id"]) != wanted]
        if len(self.state["macros"]) == before:
            raise Refused("Macro not found")
        return success(message="Macro deleted")

    def upsertMacroLongText(self, req):
        short, long = req.text("short_text").strip(), req.text("long_text")
        if not short or not long:
            raise Refused("Please enter the short and the long text")
        macro_id = req.value("id")
        if macro_id is None:
            macro = {"id": self.state["next_macro_id"], "short_text": short, "long_text": long}
            self.state["next_macro_id"] += 1
            self.state["macros"].append(macro)
            return success(message="Macro added")
        for macro in self.state["macros"]:
            if str(macro["id"]) == str(macro_id):
                macro["short_text"], macro["long_text"] = short, long
                return success(message="Macro updated")
        raise Refused("Macro not found")

    def templatename(self, req):
        return success(copy.deepcopy(self.state["general_templates"]))

    def getProvtemplatename(self, req):
        return success([{"id": str(t["id"]), "acc_id": str(t["acc_id"]), "provider_id": str(t["provider_id"]),
                         "template_name": t["template_name"]} for t in self.state["custom_templates"]])

    def ViewPromptTemplate(self, req):
        return success(copy.deepcopy(self.state["custom_templates"]))

    def save_prompt_template(self, req):
        name = req.text("txtTempName").strip()
        if not name:
            raise Refused("Please enter the template name")
        prompts = {}
        for flag_key, text_key, listed_key in demo.TEMPLATE_PAIRS:
            included = req.value(flag_key) is True
            prompts[listed_key] = req.text(text_key) if included else ""
        template_id = req.value("id")
        if template_id is None or str(template_id).strip() == "":
            row = demo.custom_template(self.state["next_template_id"], name, self.state["today"], prompts)
            self.state["next_template_id"] += 1
            self.state["custom_templates"].append(row)
            return success(message="Template created")
        for index, row in enumerate(self.state["custom_templates"]):
            if str(row["id"]) == str(template_id):
                replaced = demo.custom_template(row["id"], name, self.state["today"], prompts)
                replaced["posteddate"] = row["posteddate"]
                replaced["updateddate"] = demo.wire_stamp(datetime.datetime.now())
                self.state["custom_templates"][index] = replaced
                return success(message="Template updated")
        raise Refused("Template not found")

    def deletePromptTemplate(self, req):
        wanted = req.text("Id")
        before = len(self.state["custom_templates"])
        self.state["custom_templates"] = [t for t in self.state["custom_templates"] if str(t["id"]) != wanted]
        if len(self.state["custom_templates"]) == before:
            raise Refused("Template not found")
        return success(message="Template deleted")

    def getPrintSettings(self, req):
        return success(copy.deepcopy(self.state["print_settings"]))

    PRINT_FORM = {
        "company_name": "company_name", "company_font_size": "company_font_size",
        "company_font_style": "company_font_style", "parctice_font_size": "practice_font_size",
        "practice_font_style": "practice_font_style", "Header_alignment": "header_alignment",
        "footer_content": "footer_content", "footer_font_size": "footer_font_size",
        "footer_font_style": "footer_font_style", "footer_alignment": "footer_alignment",
        "practice_name": "practice_name",
    }

    def savePrintSettings(self, req):
        settings = self.state["print_settings"]
        for field, key in self.PRINT_FORM.items():
            if field in req.fields:
                settings[key] = req.fields[field]
        header = req.file("header_logo")
        if header is not None:
            settings["header_logo"] = self.file_url(self.store_upload(header, "header_logo"))
        footer = req.file("footer_logo")
        has_footer = req.fields.get("hasFooter", "0") == "1"
        settings["has_footer"] = "1" if has_footer else "0"
        if has_footer and footer is not None:
            settings["footer_logo"] = self.file_url(self.store_upload(footer, "footer_logo"))
        elif not has_footer:
            settings["footer_logo"] = None
        return success(message="Print settings saved")

    # ---------------------------------------------------------------- support and billing

    def ticket_category(self, req):
        return success(copy.deepcopy(self.state["ticket_categories"]))

    def _stamp(self, req):
        text = req.text("dateTimeString").strip()
        try:
            return datetime.datetime.strptime(text, "%Y-%m-%d %H:%M:%S")
        except ValueError:
            return datetime.datetime.now().replace(microsecond=0)

    def createTicket(self, req):
        description = req.text("issue_description").strip()
        if not description:
            raise Refused("Please describe the issue")
        attachment = req.file("attachment_file")
        stored = self.store_upload(attachment, "ticket") if attachment is not None else None
        ticket_id = self.state["next_ticket_id"]
        self.state["next_ticket_id"] += 1
        moment = self._stamp(req)
        self.state["tickets"].append(demo.ticket_row(
            ticket_id, moment, req.text("support_type"), req.text("priority_type"), description, 1,
            attachment=stored))
        self.state["ticket_threads"][str(ticket_id)] = [
            demo.thread_row(ticket_id, demo.PROVIDER_NAME, description, moment)]
        return success(message="Ticket created successfully")

    def getTicket(self, req):
        rows = sorted(self.state["tickets"], key=lambda t: int(t["ticket_id"]), reverse=True)
        return success(copy.deepcopy(rows))

    def replyTicket(self, req):
        return success(copy.deepcopy(self.state["ticket_threads"].get(req.text("ticketid"), [])))

    def send_ticket_reply(self, req):
        ticket_id = req.text("ticketid")
        message = req.text("message").strip()
        ticket = next((t for t in self.state["tickets"] if t["ticket_id"] == ticket_id), None)
        if ticket is None:
            raise Refused("Ticket not found")
        if not message:
            raise Refused("Please enter a message")
        self.state["ticket_threads"].setdefault(ticket_id, []).append(
            demo.thread_row(ticket_id, demo.PROVIDER_NAME, message, self._stamp(req)))
        ticket["isReply"] = 1
        return success(message="Reply sent")

    def getFeedbackContent(self, req):
        return success(copy.deepcopy(self.state["feedback"]))

    def saveFeedbackSupport(self, req):
        text = req.text("txtSupportContent").strip()
        if not text:
            raise Refused("Please enter your feedback")
        number = self.state["next_feedback_id"]
        self.state["next_feedback_id"] += 1
        self.state["feedback"].append({"id": number, "txt_content": text,
                                       "date": demo.us_date(self._stamp(req).date())})
        return success(message="Thank you for your feedback")

    def getTicketNotify(self, req):
        return success(copy.deepcopy(self.state["notifications"]))

    def getProviderBillingPlan(self, req):
        return success(copy.deepcopy(self.state["plan_groups"]))

    def payment_end_date_count(self, req):
        return success(copy.deepcopy(self.state["remaining_time"]))

    def cancel_stripe_subscription(self, req):
        if self.state["subscription_cancelled"]:
            raise Refused("There is no active subscription")
        self.state["subscription_cancelled"] = True
        self.state["remaining_time"] = [{"message": "Your plan was cancelled and ends in 12 days.",
                                         "plan_name": "Pellix - Pro"}]
        return success(message="Subscription cancelled")

    def getProviderReceipts(self, req):
        return success(copy.deepcopy(self.state["receipts"]))

    def add_bussiness_subscription(self, req):
        return success(message="Thank you, our team will contact you shortly")

    def getScribeChatDetails(self, req):
        return success([{"name": self.state["scribe_name"], "user_id": str(self.state["scribe_user_id"])}])

    def getScribeAssign(self, req):
        return success({"scribeUserId": str(self.state["scribe_user_id"])})

    def getConversation(self, req):
        sender, receiver = req.text("sender"), req.text("receiver")
        pair = {sender, receiver}
        rows = [m for m in self.state["chat"] if {m["sender"], m["receiver"]} == pair]
        return success(copy.deepcopy(rows))

    # ---- the chat socket

    def chat_frames(self, provider_id, text):
        """The incoming frames one outgoing frame of the provider gives: its echo at once, and the
        scribe's reply (sent later by the caller). None when the frame is not a message."""
        try:
            frame = json.loads(text)
            receiver, message = frame["receiver"], frame["msg"]
        except (ValueError, KeyError, TypeError):
            return None
        if not isinstance(receiver, str) or not isinstance(message, str):
            return None
        now = datetime.datetime.now().replace(microsecond=0)
        echo = {"sender_id": provider_id, "receiver_id": receiver, "message": message,
                "date": now.isoformat()}
        reply = {"sender_id": receiver, "receiver_id": provider_id,
                 "message": "Thanks, I am on it.", "date": now.isoformat()}
        with self.lock:
            for row in (echo, reply):
                self.state["chat"].append({"sender": row["sender_id"], "receiver": row["receiver_id"],
                                           "message": row["message"], "is_read": 1,
                                           "conversation_id": 7, "date": row["date"]})
        return {"msg": echo}, {"msg": reply}


# (module, action) -> whether a session is needed. The handler is the Service member of the
# action's name.
ACTIONS = {}


def _actions(module, needs_session, names):
    for name in names.split():
        ACTIONS[(module, name)] = needs_session


_actions("DictavoUser", False, "chkUserWebLogin forgotPasswordOTPSend forgotPasswordOTPVerify "
                               "resetPasswordRequest")
_actions("devTest", False, "directSignupProvider signUpProviderResendMobileOTPSend "
                           "signUpProviderResendEmailOTPSend signupProvMobileOTPVerify "
                           "signupProvEmailOTPVerify")
_actions("devTest", True, "profileProviderMobileOTPSend profileProviderMobileOTPVerify "
                          "getProviderPrivacy saveProviderPrivacy")
# The specialty list is asked for by the sign-up form too, before there is a session.
_actions("DictavoNotes", False, "getScribeDetails getMasterSpecialty")
_actions("DictavoNotes", True, "getUserBasicInfo saveUserBasicInfoNew clearProfilePic "
                               "userChangePassword saveDefaultPromptConsent "
                               "getAppointmentList get_dropdown_counts_2 is_read_verification "
                               "deleteSoapNote addUnknownAppAudioContent addDirectVisitMobile "
                               "getPatientList getAppType addPelmarAppAudioContent "
                               "getAudioSoapNote saveSoapNote getAllMacroDetails deleteMacro "
                               "upsertMacroLongText templatename getProvtemplatename ViewPromptTemplate "
                               "save_prompt_template deletePromptTemplate "
                               "ticket_category createTicket getTicket replyTicket send_ticket_reply "
                               "getFeedbackContent saveFeedbackSupport getTicketNotify "
                               "getProviderBillingPlan payment_end_date_count cancel_stripe_subscription "
                               "add_bussiness_subscription")
_actions("DoctorProfile", True, "getDoctorScribe getDoctorSchedule storeScheduleData")
_actions("ProviderProfile", True, "getPrintSettings savePrintSettings")
_actions("Scribe", True, "getScribeChatDetails getScribeAssign getProviderReceipts")
_actions("Addendum", True, "getAddendumDetails saveAddendumAudioFile")


# ---------------------------------------------------------------- HTTP


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # The head and the body of a reply go out in two writes: with Nagle's algorithm on, the body
    # of every reply on a kept-alive connection waits for the client's delayed acknowledgement
    # (some 40 ms), as no real service's does.
    disable_nagle_algorithm = True

    def version_string(self):
        return "KLVRStandIn/1.0"

    # Set on the class by main().
    service = None
    recorder = None
    quiet = False
    encode_apostrophes = False
    chat_reply_after = 1.5
    upload_reply_after = 0.0
    # Set when the service stops: a waiting answer gives up then, so that stopping does not wait.
    stopping = threading.Event()

    def log_message(self, format, *args):
        if not self.quiet:
            # The request line holds no credentials: tokens travel in headers, passwords in bodies.
            sys.stderr.write("stand-in: %s\n" % (format % args))

    def _read_body(self):
        """The request's body: bytes, or for one above SPOOL_ABOVE a read-only map of a temporary
        file holding it. ValueError when it is larger than MAX_BODY."""
        spool = None
        body = bytearray()

        def take(data):
            nonlocal spool
            if spool is None and len(body) + len(data) > SPOOL_ABOVE:
                spool = tempfile.TemporaryFile()
                spool.write(body)
                body.clear()
            if spool is not None:
                spool.write(data)
            else:
                body.extend(data)

        def read_exactly(count):
            while count > 0:
                data = self.rfile.read(min(count, 1024 * 1024))
                if not data:
                    raise ConnectionError("the body was cut short")
                take(data)
                count -= len(data)

        received = 0
        if "chunked" in (self.headers.get("Transfer-Encoding") or "").lower():
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    break
                received += size
                if received > MAX_BODY:
                    raise ValueError("body too large")
                read_exactly(size)
                self.rfile.readline()
        else:
            length = int(self.headers.get("Content-Length") or 0)
            if length < 0 or length > MAX_BODY:
                raise ValueError("body too large")
            read_exactly(length)
        if spool is None:
            return bytes(body)
        spool.flush()
        mapped = mmap.mmap(spool.fileno(), 0, access=mmap.ACCESS_READ)
        # The map keeps the file's pages; the file itself has no name and goes with it.
        spool.close()
        return mapped

    def _send(self, status, body, content_type):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def _send_json(self, payload, content_type="application/json; charset=UTF-8"):
        if self.encode_apostrophes:
            payload = with_encoded_apostrophes(payload)
        self._send(200, json.dumps(payload, ensure_ascii=False).encode("utf-8"), content_type)

    def _send_frame(self, opcode, payload):
        header = bytes([0x80 | opcode])
        if len(payload) < 126:
            header += bytes([len(payload)])
        elif len(payload) < 65536:
            header += bytes([126]) + struct.pack("!H", len(payload))
        else:
            header += bytes([127]) + struct.pack("!Q", len(payload))
        with self.frame_lock:
            self.wfile.write(header + payload)
            self.wfile.flush()

    def _read_frame(self):
        """One frame from the client as (opcode, payload); None when the connection ends."""
        head = self.rfile.read(2)
        if len(head) < 2:
            return None
        opcode, length = head[0] & 0x0F, head[1] & 0x7F
        if length == 126:
            length = struct.unpack("!H", self.rfile.read(2))[0]
        elif length == 127:
            length = struct.unpack("!Q", self.rfile.read(8))[0]
        if not head[1] & 0x80 or length > MAX_FRAME:
            return None  # clients must mask; oversized frames end the connection
        mask = self.rfile.read(4)
        data = self.rfile.read(length)
        if len(mask) < 4 or len(data) < length:
            return None
        return opcode, bytes(b ^ mask[i % 4] for i, b in enumerate(data))

    def _web_socket(self, path):
        provider_id = path[len(SOCKET_PATH):]
        key = self.headers.get("Sec-WebSocket-Key")
        if (provider_id != str(demo.PROVIDER_ID) or not key
                or "websocket" not in (self.headers.get("Upgrade") or "").lower()):
            self._send(404, b"Not found\n", "text/plain; charset=UTF-8")
            return
        if not self.service.authorised(self.headers):
            self._send(401, b"Unauthorized\n", "text/plain; charset=UTF-8")
            return
        accept = base64.b64encode(hashlib.sha1(key.strip().encode("ascii") + SOCKET_GUID).digest())
        self.send_response(101, "Switching Protocols")
        self.send_header("Upgrade", "websocket")
        self.send_header("Connection", "Upgrade")
        self.send_header("Sec-WebSocket-Accept", accept.decode("ascii"))
        self.end_headers()
        self.wfile.flush()
        self.close_connection = True
        self.frame_lock = threading.Lock()
        open_flag = {"open": True}

        def send_later(frame):
            if open_flag["open"]:
                try:
                    self._send_frame(0x1, json.dumps(frame).encode("utf-8"))
                except OSError:
                    pass

        while True:
            try:
                frame = self._read_frame()
            except OSError:
                frame = None
            if frame is None:
                break
            opcode, payload = frame
            if opcode == 0x8:
                try:
                    self._send_frame(0x8, payload[:2])
                except OSError:
                    pass
                break
            if opcode == 0x9:
                self._send_frame(0xA, payload)
                continue
            if opcode != 0x1:
                continue
            frames = self.service.chat_frames(provider_id, payload.decode("utf-8", "replace"))
            if frames is None:
                continue
            echo, reply = frames
            self._send_frame(0x1, json.dumps(echo).encode("utf-8"))
            self.service.later(self.chat_reply_after, send_later, reply)
        open_flag["open"] = False

    def _handle(self):
        if self.path.startswith(SOCKET_PATH) and self.command == "GET":
            if self.recorder is not None:
                self.recorder.write(self.command, self.path, self.headers, b"")
            self._web_socket(urllib.parse.urlsplit(self.path).path)
            return
        try:
            body = self._read_body()
        except ValueError:
            self.close_connection = True
            self._send(413, b"Request body too large\n", "text/plain; charset=UTF-8")
            return
        except ConnectionError:
            # The client went before its body was whole: nobody is left to answer.
            self.close_connection = True
            return
        if self.recorder is not None:
            self.recorder.write(self.command, self.path, self.headers, body)
        split = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(split.query, keep_blank_values=True)
        path = split.path
        if path == "/":
            self._send(200, b"<!doctype html><title>KLVR</title><p>KLVR stand-in service</p>\n",
                       "text/html; charset=UTF-8")
            return
        if path.startswith(demo.SCRIBE_PICTURES_PATH) and self.command in ("GET", "HEAD"):
            data = self.service.served_file(path[len(demo.SCRIBE_PICTURES_PATH):])
            if data is None or not path.endswith(".png"):
                self._send(404, b"Not found\n", "text/plain; charset=UTF-8")
            else:
                self._send(200, data, "image/png")
            return
        if path.startswith(FLAGS_PATH) and self.command in ("GET", "HEAD"):
            name = path[len(FLAGS_PATH):]
            if not FLAG_FILE.fullmatch(name):
                self._send(404, b"Not found\n", "text/plain; charset=UTF-8")
            else:
                self._send(200, flag_png(name[:2]), "image/png")
            return
        if path.startswith(FONTS_PATH) and self.command in ("GET", "HEAD"):
            data = installed_face(path[len(FONTS_PATH):])
            if data is None:
                self._send(404, b"Not found\n", "text/plain; charset=UTF-8")
            else:
                self._send(200, data, "font/ttf")
            return
        served = next((p for p in FILE_PATHS if path.startswith(p)), None)
        if served is not None and self.command in ("GET", "HEAD"):
            data = self.service.served_file(path[len(served):])
            if data is None:
                self._send(404, b"Not found\n", "text/plain; charset=UTF-8")
            else:
                kind = mimetypes.guess_type(path)[0] or "application/octet-stream"
                self._send(200, data, kind)
            return
        action = (query.get("actionVal") or [""])[0]
        module = (query.get("moduleVal") or [""])[0]
        if path in CHAT_PATHS:
            if action != "getConversation":
                self._send_json({"status": "error", "message": "Unknown action"})
                return
            module, needs_session = None, True
        elif path in API_PATHS:
            needs_session = ACTIONS.get((module, action))
            if needs_session is None:
                self._send_json({"status": "error", "message": "Unknown action"})
                return
        else:
            self._send(404, b"Not found\n", "text/plain; charset=UTF-8")
            return
        if needs_session and not self.service.authorised(self.headers):
            self._send_json({"status": "error", "message": "Session expired"})
            return
        request = Request(self.command, path, query, self.headers, body)
        try:
            with self.service.lock:
                reply = getattr(self.service, action)(request)
        except Refused as refusal:
            reply = {"status": "error", "message": str(refusal)}
        except Unavailable:
            self._send(503, b"Service unavailable\n", "text/plain; charset=UTF-8")
            return
        except Exception:  # a fault of the stand-in itself
            traceback.print_exc()
            self._send(500, b"Internal error\n", "text/plain; charset=UTF-8")
            return
        if action == "addPelmarAppAudioContent" and self.upload_reply_after > 0:
            # The upload is stored and its visit changed; only the answer waits, as a slow
            # service's does. A client that goes meanwhile never hears it.
            if self.stopping.wait(self.upload_reply_after):
                self.close_connection = True
                return
        try:
            if module is None:
                # The chat history is sent as a plain text page that holds JSON.
                self._send_json(reply, "text/html; charset=UTF-8")
            else:
                self._send_json(reply)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True

    do_GET = _handle
    do_POST = _handle
    do_HEAD = _handle
    do_PUT = _handle
    do_DELETE = _handle


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main(argv=None):
    parser = argparse.ArgumentParser(description="Local stand-in of the KLVR service (127.0.0.1 only).")
    parser.add_argument("--port", type=int, default=0, help="port to listen on; 0 picks a free one")
    parser.add_argument("--data-dir", help="folder for uploaded and served files (default: a temporary "
                                           "folder removed at exit)")
    parser.add_argument("--record", metavar="FILE", help="append every request as one JSON line to FILE")
    parser.add_argument("--complete-after", type=float, default=3.0, metavar="SECONDS",
                        help="seconds until an uploaded recording's visit turns completed (default 3)")
    parser.add_argument("--chat-reply-after", type=float, default=1.5, metavar="SECONDS",
                        help="seconds until the scribe answers a chat message (default 1.5)")
    parser.add_argument("--upload-reply-after", type=float, default=0.0, metavar="SECONDS",
                        help="seconds a recording upload waits, stored, before it is answered (default 0)")
    parser.add_argument("--exit-on-stdin-eof", action="store_true",
                        help="stop when standard input reaches its end (the parent went away)")
    parser.add_argument("--quiet", action="store_true", help="do not log each request on stderr")
    parser.add_argument("--encode-apostrophes", action="store_true",
                        help="write every apostrophe of a JSON reply as &#039;, as the real service does")
    parser.add_argument("--sessions", metavar="FILE",
                        help="keep the sign-ins in FILE, so that a restart with the same FILE still takes "
                             "their tokens")
    parser.add_argument("--expire-sessions", action="store_true",
                        help="with --sessions: refuse the tokens kept in FILE (the old session expired)")
    args = parser.parse_args(argv)

    if not 0 <= args.port <= 65535:
        parser.error("--port must be between 0 and 65535")

    temporary = None
    if args.data_dir:
        data_dir = os.path.abspath(args.data_dir)
        os.makedirs(data_dir, exist_ok=True)
    else:
        temporary = tempfile.mkdtemp(prefix="klvr-stand-in-")
        data_dir = temporary

    try:
        server = Server((HOST, args.port), Handler)
    except OSError as error:
        print(f"stand-in: cannot listen on {HOST}:{args.port}: {error.strerror}", file=sys.stderr)
        return 1
    port = server.server_address[1]
    origin = f"http://{HOST}:{port}"
    if args.expire_sessions and not args.sessions:
        parser.error("--expire-sessions needs --sessions")
    Handler.service = Service(origin, data_dir, args.complete_after,
                              os.path.abspath(args.sessions) if args.sessions else None, args.expire_sessions)
    Handler.recorder = Recorder(args.record) if args.record else None
    Handler.quiet = args.quiet
    Handler.encode_apostrophes = args.encode_apostrophes
    Handler.chat_reply_after = max(0.0, args.chat_reply_after)
    Handler.upload_reply_after = max(0.0, args.upload_reply_after)

    stop = Handler.stopping

    def on_signal(_number, _frame):
        stop.set()

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)

    if args.exit_on_stdin_eof:
        def watch_stdin():
            try:
                while os.read(sys.stdin.fileno(), 4096):
                    pass
            except OSError:
                pass
            stop.set()

        threading.Thread(target=watch_stdin, name="stdin-watch", daemon=True).start()

    serving = threading.Thread(target=server.serve_forever, args=(0.1,), name="serve", daemon=True)
    serving.start()
    print(f"listening on {origin}", flush=True)

    while not stop.wait(0.1):
        pass

    server.shutdown()
    server.server_close()
    Handler.service.stop()
    if Handler.recorder is not None:
        Handler.recorder.close()
    if temporary:
        shutil.rmtree(temporary, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
