"""Ten thousand bridge calls in a row leave the program's memory flat: the
shell keeps nothing per call, on the answered path or on the refused ones."""

import unittest

import harness

# Sequential calls, cycling through an answered query, an unknown command
# and a call with bad arguments; resolves with the count of each outcome.
CALLS = """
const done = arguments[arguments.length - 1];
const calls = [['plugin:app|version', {}], ['no_such_command', {}], ['open_dashboard', {returnTo: 5}]];
(async () => {
  const outcome = {ok: 0, refused: 0};
  for (let i = 0; i < arguments[0]; i++) {
    const [command, args] = calls[i % calls.length];
    await window.__TAMSY_CORVEL__.core.invoke(command, args).then(() => outcome.ok++, () => outcome.refused++);
  }
  return outcome;
})().then(done, e => done(String(e)));
"""

CALL_COUNT = 10000
# Allocator and engine noise on the program's own process stays within a few
# MiB; a leak of a kilobyte per call would add ten.
MAX_GROWTH_KIB = 8 * 1024


class BridgeMemoryTest(unittest.TestCase):
    def test_ten_thousand_calls_leave_the_program_flat(self):
        with harness.Program() as program:
            session = program.session
            session.cmd("POST", "/timeouts", {"script": 600000})
            session.wait_for_script("return document.readyState === 'complete'", what="the local page")
            pid = program.pid()
            # The first calls grow the engine's heaps and caches once.
            session.execute_async(CALLS, CALL_COUNT)
            before = harness.memory_kib(pid, "VmRSS")
            outcome = session.execute_async(CALLS, CALL_COUNT)
            after = harness.memory_kib(pid, "VmRSS")
            print("program RSS before %d KiB, after %d KiB, %d calls" % (before, after, CALL_COUNT))
            self.assertEqual(outcome, {"ok": 3334, "refused": 6666})
            self.assertGreater(before, 0)
            self.assertLess(after - before, MAX_GROWTH_KIB)


if __name__ == "__main__":
    harness.main()
