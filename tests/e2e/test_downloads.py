"""No page saves a file: every download a page or a frame starts is cancelled
before anything of the user's files is created, replaced or removed."""

import os
import time

import harness
from harness import roads

ATTACHMENT = {"status": 200, "body": "written by a page\n",
              "headers": [["Content-Type", "text/plain"],
                          ["Content-Disposition", 'attachment; filename="victim.txt"']]}
UNSHOWABLE = {"status": 200, "body": "echo written by a page\n",
              "headers": [["Content-Type", "application/octet-stream"]]}

# The link is clicked by the page's own script, without a user's gesture.
SCRIPTED_DOWNLOAD = """<!doctype html><body><script>
const link = document.createElement('a');
link.download = %s;
link.href = %s;
document.body.append(link);
link.click();
document.title = 'clicked';
</script></body>"""

BLOB_DOWNLOAD = SCRIPTED_DOWNLOAD % ("'victim.txt'", "URL.createObjectURL(new Blob(['written by a page']))")
DATA_DOWNLOAD = SCRIPTED_DOWNLOAD % ("'run.sh'", "'data:text/plain,echo%20written%20by%20a%20page'")

# What lies in the user's home before: the names the pages try to write, in
# the home directory and in the download directory.
FILES = {
    "victim.txt": b"the user's own words\n",
    "run.sh": b"#!/bin/sh\necho the user's own script\n",
    "Downloads/victim.txt": b"the user's download\n",
    "Downloads/run.sh": b"#!/bin/sh\necho the user's downloaded script\n",
}


class DownloadsTest(harness.ServiceTestCase):
    def setUp(self):
        super().setUp()
        port = self.service.port
        self.foreign = "https://localhost:%d" % port
        self.service.script({
            "GET /victim.txt": ATTACHMENT,
            "GET /run.sh": UNSHOWABLE,
        })
        self.service.page("/foreign/attachment", "<!doctype html><script>location.href = '/victim.txt';</script>")
        self.service.page("/foreign/unshowable", "<!doctype html><script>location.href = '/run.sh';</script>")
        self.service.page("/foreign/data", DATA_DOWNLOAD)
        self.service.page("/foreign/blob", BLOB_DOWNLOAD)
        self.service.page("/dashboard/framed-attachment",
                          '<!doctype html><iframe src="%s/victim.txt"></iframe>' % self.foreign)

    @staticmethod
    def seed_files(program):
        """The user's files a download could replace, and their listing."""
        for name, data in FILES.items():
            with open(os.path.join(program.home, name), "wb") as f:
                f.write(data)
        return harness.tree_listing(program.home)

    def fetched(self, path, host):
        return [r for r in roads.requests(self.service, "GET", path)
                if roads.header(r, "Host") == host]

    def test_no_page_or_frame_writes_or_removes_a_file(self):
        foreign_host = "localhost:%d" % self.service.port
        service_host = "127.0.0.1:%d" % self.service.port
        rows = [
            # (name, page, the trace the attempt leaves)
            ("attachment from a foreign page", self.foreign + "/foreign/attachment", ("/victim.txt", foreign_host)),
            ("attachment in a foreign frame of a service page", self.service.origin + "/dashboard/framed-attachment",
             ("/victim.txt", foreign_host)),
            ("answer the engine cannot show", self.foreign + "/foreign/unshowable", ("/run.sh", foreign_host)),
            ("scripted download of a data address", self.foreign + "/foreign/data", "clicked"),
            ("scripted download of a blob", self.foreign + "/foreign/blob", "clicked"),
        ]
        with self.program() as program:
            session = program.session
            before = self.seed_files(program)
            self.assertEqual(set(before), set(FILES))

            for name, page, trace in rows:
                with self.subTest(name):
                    if isinstance(trace, tuple):
                        seen = len(self.fetched(*trace))
                        session.navigate(page)
                        harness.wait_for(lambda: len(self.fetched(*trace)) > seen, what="the page's request")
                    else:
                        session.navigate(page)
                        harness.wait_for(lambda: session.title == trace, what="the page's click")
                    # The engine writes a download within moments of its start.
                    deadline = time.monotonic() + 2
                    while time.monotonic() < deadline:
                        self.assertEqual(harness.tree_listing(program.home), before)
                        time.sleep(0.1)
                    # Still answering.
                    self.assertIsInstance(session.title, str)

            session.navigate(roads.LOCAL_PAGE)
            roads.wait_loaded_from(session, roads.LOCAL_PAGE)
            self.assertEqual(session.invoke("plugin:app|version"), {"ok": "0.1.0"})
            self.assertEqual(harness.tree_listing(program.home), before)
            self.assertEqual(self.fetched("/victim.txt", service_host), [])

    def test_an_attachment_at_a_service_address_leaves_the_window_as_it_was(self):
        # The main frame's own load of it: refused at its answer, it neither
        # changes the window's address nor counts as the service showing.
        attachment = self.service.origin + "/victim.txt"
        service_host = "127.0.0.1:%d" % self.service.port
        dashboard = self.service.origin + "/dashboard"
        with self.program() as program:
            session = program.session
            before = self.seed_files(program)
            session.navigate(dashboard)
            roads.wait_loaded_from(session, dashboard)

            def away():
                session.navigate(roads.SIGN_IN)
                shown = roads.wait_loaded_from(session, roads.SIGN_IN)
                seen = len(self.fetched("/victim.txt", service_host))
                # Returns once the load has ended, whichever way.
                session.navigate(attachment)
                self.assertEqual(len(self.fetched("/victim.txt", service_host)), seen + 1)
                self.assertEqual(session.url, shown["url"])
                self.assertEqual(roads.screen(session)["loaded_from"], roads.SIGN_IN)

            def back():
                session.navigate(dashboard)
                roads.wait_loaded_from(session, dashboard)

            self.assertEqual(roads.probes_while_away(self.service, away, back), [])
            self.assertEqual(harness.tree_listing(program.home), before)


if __name__ == "__main__":
    harness.main()
