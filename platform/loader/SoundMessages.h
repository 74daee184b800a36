// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the sound libraries print on stderr of their own. ALSA, where SDL
// falls back on it with no sound server and no card, prints eight lines at
// every failed open; the game tries again while something plays, so left
// alone they would come again and again for a game that plays fine in
// silence.

namespace platform::loader {

// On the device thread, before each open of the card: the first
// time, takes ALSA's messages over, if the system has ALSA at all. Of
// everything ALSA says in the run only its first line is printed, as ALSA
// would print it ("cannot find card '0'" says why nothing is heard); the
// rest, the same failure told over, is dropped. The program's own
// messages are never touched. Each time, ALSA reads its configuration
// afresh at the open that follows, as a first open would.
void quietSoundLibraries();

} // namespace platform::loader
