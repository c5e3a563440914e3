"""Unit checks of the stand-in service's own pieces (run by hand: python3 -m unittest discover
tests/stand_in). The service as a whole is exercised over HTTP by tests/tst_stand_in_service.cpp,
which ctest runs."""

import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "stand_in_service"))

import demo_data  # noqa: E402
import stand_in  # noqa: E402


class MultipartTest(unittest.TestCase):
    def test_quoted_boundary_fields_and_file(self):
        boundary = "boundary_.oOo._abc"
        body = (f"--{boundary}\r\n"
                'Content-Disposition: form-data; name="AppointmentId"\r\n\r\n5001\r\n'
                f"--{boundary}\r\n"
                'Content-Disposition: form-data; name="audioFile"; filename="a;b.mp3"\r\n'
                "Content-Type: application/octet-stream\r\n\r\n").encode() + b"\x00\r\n\xff" + \
            f"\r\n--{boundary}--\r\n".encode()
        main, params = stand_in.header_parameters(f'multipart/form-data; boundary="{boundary}"')
        self.assertEqual(main, "multipart/form-data")
        fields, files = stand_in.parse_multipart(body, params["boundary"])
        self.assertEqual(fields, {"AppointmentId": "5001"})
        self.assertEqual(len(files), 1)
        self.assertEqual(files[0].filename, "a;b.mp3")
        self.assertEqual(files[0].data, b"\x00\r\n\xff")


class StoredNamesTest(unittest.TestCase):
    def test_only_a_reduced_last_segment_reaches_the_disk(self):
        with tempfile.TemporaryDirectory() as folder:
            service = stand_in.Service("http://127.0.0.1:1", folder, 0)
            for hostile in ("../../etc/passwd", "..\\..\\x.mp3", "/abs/path/y.wav", "", ".hidden",
                            "a b\u00e9.mp3"):
                part = stand_in.FilePart("audioFile", hostile, "application/octet-stream", b"x")
                name = service.store_upload(part, "visit_1")
                self.assertNotIn("/", name)
                self.assertNotIn("\\", name)
                self.assertFalse(name.startswith("."))
                self.assertTrue(os.path.isfile(os.path.join(folder, name)))
            self.assertIsNone(service.served_file("../" + os.path.basename(folder)))


class DemoRowsTest(unittest.TestCase):
    def test_rows_carry_every_key_of_their_record(self):
        state = demo_data.build("http://127.0.0.1:1")
        for visit in state["visits"]:
            self.assertEqual(len(visit), 36)
        for note in state["notes"].values():
            self.assertEqual(len(note), 21)
        for template in state["custom_templates"]:
            self.assertEqual(len(template), 53)
        self.assertEqual(len(state["print_settings"]), 16)
        self.assertEqual(len(state["scribe_detail"]), 16)


class DemoCodeTest(unittest.TestCase):
    def test_the_demo_code_fits_the_clients_five_digit_code_fields(self):
        self.assertRegex(demo_data.DEMO_CODE, r"^[0-9]{5}$")


if __name__ == "__main__":
    unittest.main()
