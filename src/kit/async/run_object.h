// Objects that live as long as the run: one network manager shared by every page, say.
#pragma once

class QObject;

namespace kit {

// Gives object to the application, and deletes it when the application object starts to close
// down, while its event loop and its threads still stand. A network manager left to the
// application's own end keeps its thread running after the application object is gone (a crash
// at exit) and leaves the connections it cached behind.
void keepForTheRun(QObject* object);

}  // namespace kit
