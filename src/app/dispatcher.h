#pragma once
#include "ipc/command.h"

namespace morvela {

// Matches the command name (exactly, case-sensitive) and starts its handler:
// a synchronous command is answered before this returns; an asynchronous one
// runs as a task on the runtime and answers when it ends. Returns false, and
// answers nothing, for a name that is not a command.
bool dispatch_command(App& app, Request req, Responder respond);

// The transport's entry: dispatch, and reject unknown names with
// "Command {} not found".
void handle_request(App& app, Request req, Responder respond);

}  // namespace morvela
