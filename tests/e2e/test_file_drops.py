"""A file dropped on a window is taken by the shell and discarded: the page
learns nothing of it and the window does not open it. Other drops keep the
engine's handling. The drags are real: another program on the same X server
drags, with the pointer moved through the X server's test extension."""

import os
import subprocess

import harness
from harness import roads

# Notes what the page hears of a drag; it accepts any drop.
DROP_PAGE = """<!doctype html><title>drop</title>
<style>html, body { margin: 0; width: 100%; height: 100%; }</style><body><script>
window.seen = [];
for (const type of ['dragenter', 'dragover', 'drop']) {
  document.addEventListener(type, (event) => {
    event.preventDefault();
    if (type === 'dragover' && seen.some(s => s.type === 'dragover')) return;
    seen.push({type: type, types: [...event.dataTransfer.types], files: event.dataTransfer.files.length,
               text: type === 'drop' ? event.dataTransfer.getData('text/plain') : null});
  });
}
</script></body>"""


class FileDropTest(harness.ServiceTestCase):
    def drag(self, program, kind, payload):
        rect = program.session.window_rect()
        x, y = rect["x"] + rect["width"] // 2, rect["y"] + rect["height"] // 2
        finished = subprocess.run([harness.env("TAMSY_E2E_DRAG_SOURCE"), kind, payload, str(x), str(y)],
                                  env=dict(program.environment()), capture_output=True, text=True, timeout=60)
        self.assertEqual(finished.returncode, 0, finished.stderr)

    def seen(self, session):
        return session.execute("return window.seen")

    def test_a_dropped_file_never_reaches_the_page(self):
        page = self.service.origin + "/dashboard/drop"
        self.service.page("/dashboard/drop", DROP_PAGE)
        with self.program() as program:
            session = program.session
            session.navigate(page)
            harness.wait_for(lambda: session.title == "drop", what="the drop page")
            secret = os.path.join(program.home, "secret.html")
            with open(secret, "w") as f:
                f.write("<!doctype html><title>opened</title><p>the user's file</p>")

            # The control: a real drop of text reaches the page.
            self.drag(program, "text", "words from another program")
            control = self.wait_drop(session, "words from another program")
            self.assertEqual(control[-1]["files"], 0)

            # A drag of text after the file's: the page hears of drags in
            # the order they come, so had it heard of the file, it would
            # have before this.
            session.execute("window.seen = []")
            self.drag(program, "files", "file://" + secret)
            self.drag(program, "text", "after the file")
            heard = self.wait_drop(session, "after the file")
            self.assertEqual([(s["type"], s["types"], s["files"]) for s in heard],
                             [(s["type"], s["types"], s["files"]) for s in control])
            self.assertEqual((session.url, session.title), (page, "drop"))

            # A page that takes no drops: the engine's own handling would open
            # the file in the window. A link dropped after it opens in its
            # place, so history tells whether the file was opened first.
            plain = self.service.origin + "/dashboard/plain"
            marker = self.service.origin + "/dashboard/marker"
            session.navigate(plain)
            roads.wait_loaded_from(session, plain)
            self.drag(program, "files", "file://" + secret)
            self.drag(program, "files", marker)
            roads.wait_loaded_from(session, marker)
            session.cmd("POST", "/back", {})
            roads.wait_screen(session, lambda s: s["ready"] and s["loaded_from"] != marker, "the page before the link")
            self.assertEqual((session.url, session.title), (plain, "TamsyCorvel Dashboard"))

    def wait_drop(self, session, text):
        """What the page heard of the drag whose drop brought `text`."""
        return harness.wait_for(lambda: [s for s in self.seen(session) if s["type"] == "drop" and s["text"] == text]
                                and self.seen(session), what="the drop of %r" % text)


if __name__ == "__main__":
    harness.main()
