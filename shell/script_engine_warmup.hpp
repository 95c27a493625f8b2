#pragma once
// The first message the page sends makes WebKit start the JavaScript engine in Orvane's own
// process (it turns the message body into a value), which takes some tens of milliseconds and
// delays the page's first answer. The engine is set up once per process, so starting it while
// the page's own process is still being spawned takes that time off the path to the first page.

namespace shell {

/** Sets up the JavaScript engine of this process the next time the main loop is idle. */
void warm_script_engine_when_idle();

}  // namespace shell
