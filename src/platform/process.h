#pragma once
// Child processes: argument vectors only (never a shell), stdin from
// /dev/null unless piped, stdout and stderr drained at the same time.
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace morvela {

struct ProcessOutput {
  bool exited = false;  // ended by exit() rather than a signal
  int status = -1;      // exit status when exited
  int signal = 0;       // terminating signal otherwise
  std::string out;      // standard output bytes
  std::string err;      // standard error bytes
  bool success() const { return exited && status == 0; }
};

enum class Stdio { Null, Pipe, Inherit };

struct SpawnOptions {
  Stdio in = Stdio::Null;
  Stdio out = Stdio::Pipe;
  Stdio err = Stdio::Pipe;
  std::optional<std::string> cwd;
  // Ended with the app however the app ends (a close, a signal, a crash);
  // false only for a program that is the user's once started (a file
  // manager or a browser the opener starts).
  bool ends_with_app = true;
  // Work nobody watches as it happens (a cache file made ahead): run below
  // the window's and every other task's priority, for the processor (nice
  // 10) and for the disk (best effort, its lowest level).
  bool background = false;
};

// A started child. Pipes are plain file descriptors owned by this object.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  Child(Child&& o) noexcept;
  Child& operator=(Child&& o) noexcept;
  ~Child();

  pid_t pid() const { return pid_; }
  int stdin_fd() const { return in_; }
  int stdout_fd() const { return out_; }
  int stderr_fd() const { return err_; }
  void close_stdin();
  void close_stdout();
  void close_stderr();
  // Takes ownership of a pipe away from the child object.
  int release_stdout();
  int release_stderr();
  // Waits for the child to end and reaps it.
  ProcessOutput wait();
  // Sends SIGKILL (the child is still reaped by wait()).
  void kill();

 private:
  friend Result<Child> spawn_process(const std::string&, const std::vector<std::string>&, const SpawnOptions&);
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  bool reaped_ = false;
};

// Starts a program; the error is the system's text ("No such file or
// directory (os error 2)") when it cannot be started. Every child is forked
// by one thread that lives as long as the process, since Linux ends a child
// that asked for it when the thread that forked it ends, not the process: a
// child started by a command outlives the command's thread (an export's
// encoder, which later commands feed).
Result<Child> spawn_process(const std::string& program, const std::vector<std::string>& args,
                            const SpawnOptions& opts = {});

// Starts a program, collects both outputs to the end and waits for it.
Result<ProcessOutput> run_process(const std::string& program, const std::vector<std::string>& args,
                                  const SpawnOptions& opts = {});

// Reads a descriptor to its end, handing each chunk to `sink`.
void drain_fd(int fd, const std::function<void(const char*, size_t)>& sink);

// Writes all bytes, through partial writes and interruptions; false on error
// (EPIPE included), with errno telling which.
bool write_all(int fd, const void* data, size_t len);

// Ignores SIGPIPE in this process (children get the default back).
void ignore_sigpipe();

}  // namespace morvela
