// Test builds only (MOXA_TEST_HOOKS): the window program can be driven through a few steps given in
// MOXA_TEST_STEPS, one a line, so a test can bring the application to a state and then close the
// window as a user does:
//   press <name>   clicks the shown button whose accessible name or text is <name>, or presses
//                  Return on the shown list row read as <name>
//   focus <name>   gives the keyboard focus to the shown control named <name>
//   type <text>    types the text into the control that has the keyboard focus
//   wait <text>    waits until a label (or a widget named so) shows <text>
//   close          closes the window, and says whether a "Saving…" cover came up
//   signal <name>  sends this process the signal (TERM, HUP or INT), as the system does
//   session-end    ends the desktop session, as the session manager does
// An end asked by a signal or the session says, once the program has taken it, whether a
// "Saving…" cover came up ("moxalune-test: <what> cover=1").
// Each step waits for what it needs (up to half a minute) and says on stderr how it went
// ("moxalune-test: <step>", or "moxalune-test: step failed: <step>", which closes the window).
#pragma once

class HostWindow;
class ProgramEnd;

namespace test_steps {

// False when MOXA_TEST_STEPS is not set. Says the program's process id first ("pid <n>").
bool start(HostWindow& window, ProgramEnd& programEnd);

// With MOXA_TEST_TRUST_CA naming a PEM certificate: TLS trusts it too (a test's own server).
void trustTestAuthority();

}  // namespace test_steps
