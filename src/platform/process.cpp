#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "common/text.h"

extern char** environ;

namespace morvela {

Child::Child(Child&& o) noexcept { *this = std::move(o); }
Child& Child::operator=(Child&& o) noexcept {
  if (this != &o) {
    pid_ = o.pid_;
    in_ = o.in_;
    out_ = o.out_;
    err_ = o.err_;
    reaped_ = o.reaped_;
    o.pid_ = -1;
    o.in_ = o.out_ = o.err_ = -1;
    o.reaped_ = true;
  }
  return *this;
}

Child::~Child() {
  close_stdin();
  close_stdout();
  close_stderr();
  if (pid_ > 0 && !reaped_) {
    int st;
    waitpid(pid_, &st, 0);
  }
}

static void close_fd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}
void Child::close_stdin() { close_fd(in_); }
void Child::close_stdout() { close_fd(out_); }
void Child::close_stderr() { close_fd(err_); }
int Child::release_stdout() {
  int fd = out_;
  out_ = -1;
  return fd;
}
int Child::release_stderr() {
  int fd = err_;
  err_ = -1;
  return fd;
}

ProcessOutput Child::wait() {
  ProcessOutput po;
  if (pid_ <= 0 || reaped_) return po;
  int st = 0;
  while (waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  if (WIFEXITED(st)) {
    po.exited = true;
    po.status = WEXITSTATUS(st);
  } else if (WIFSIGNALED(st)) {
    po.signal = WTERMSIG(st);
  }
  return po;
}

void Child::kill() {
  if (pid_ > 0 && !reaped_) ::kill(pid_, SIGKILL);
}

namespace {

// The pipes of one start: the child's standard streams that are piped, and
// the one through which a child that could not start tells why.
struct Pipes {
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1}, status[2] = {-1, -1};
  void close_all() {
    for (int* p : {in, out, err, status})
      for (int k = 0; k < 2; ++k)
        if (p[k] >= 0) ::close(p[k]);
  }
};

Status open_pipes(const SpawnOptions& opts, Pipes& p) {
  if ((opts.in == Stdio::Pipe && pipe2(p.in, O_CLOEXEC) < 0) ||
      (opts.out == Stdio::Pipe && pipe2(p.out, O_CLOEXEC) < 0) ||
      (opts.err == Stdio::Pipe && pipe2(p.err, O_CLOEXEC) < 0) || pipe2(p.status, O_CLOEXEC) < 0) {
    int e = errno;
    p.close_all();
    return Err(os_error_text(e));
  }
  return ok_status();
}

// In the child: one standard stream as its mode asks.
bool child_stdio(Stdio mode, int pipe_end, int target, int flags) {
  if (mode == Stdio::Pipe) return dup2(pipe_end, target) >= 0;
  if (mode == Stdio::Null) {
    int fd = open("/dev/null", flags);
    if (fd < 0) return false;
    if (dup2(fd, target) < 0) return false;
    if (fd != target) ::close(fd);
  }
  return true;
}

// In the child, after fork: only async-signal-safe calls. Runs the program,
// or writes why it could not to the status pipe and exits.
[[noreturn]] void exec_child(const std::string& program, std::vector<char*>& argv, const SpawnOptions& opts,
                             const Pipes& p, pid_t app) {
  // Killed when the app ends; an app that ended before this was asked for
  // has no one left to read the child.
  if (opts.ends_with_app && (prctl(PR_SET_PDEATHSIG, SIGKILL) < 0 || getppid() != app)) _exit(127);
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &sa, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (opts.background) {
    // Below the app's own priority, whatever it is; a failure leaves the
    // child at it, running still.
    errno = 0;
    int nice = getpriority(PRIO_PROCESS, 0);
    if (errno == 0) setpriority(PRIO_PROCESS, 0, nice + 10 > 19 ? 19 : nice + 10);
    constexpr int kWhoProcess = 1, kClassBestEffort = 2, kLowest = 7;
    syscall(SYS_ioprio_set, kWhoProcess, 0, (kClassBestEffort << 13) | kLowest);
  }
  bool good = child_stdio(opts.in, p.in[0], 0, O_RDONLY) && child_stdio(opts.out, p.out[1], 1, O_WRONLY) &&
              child_stdio(opts.err, p.err[1], 2, O_WRONLY);
  if (good && opts.cwd && chdir(opts.cwd->c_str()) < 0) good = false;
  if (good) execvp(program.c_str(), argv.data());
  int e = errno;
  ssize_t w = write(p.status[1], &e, sizeof e);
  (void)w;
  _exit(127);
}

// In the parent: the child's errno when it could not start, once the status
// pipe closes (at exec, or at the child's exit).
std::optional<int> start_error(Pipes& p) {
  ::close(p.status[1]);
  p.status[1] = -1;
  int child_errno = 0;
  ssize_t n;
  do {
    n = read(p.status[0], &child_errno, sizeof child_errno);
  } while (n < 0 && errno == EINTR);
  ::close(p.status[0]);
  p.status[0] = -1;
  if (n == static_cast<ssize_t>(sizeof child_errno)) return child_errno;
  return std::nullopt;
}

// The one thread that forks every child. It is never joined: it lives until
// the process ends, and the children that asked go with it.
class Forker {
 public:
  static Forker& instance() {
    static Forker* forker = new Forker();
    return *forker;
  }
  // Runs `fork_and_exec` on the forking thread and gives its answer: the
  // child's id, or -1 with errno's value in `error`.
  pid_t fork(const std::function<pid_t()>& fork_and_exec, int& error) {
    Job job{&fork_and_exec};
    {
      std::lock_guard<std::mutex> g(lock_);
      queue_.push_back(&job);
    }
    wake_.notify_one();
    std::unique_lock<std::mutex> g(lock_);
    done_.wait(g, [&] { return job.done; });
    error = job.error;
    return job.pid;
  }

 private:
  struct Job {
    const std::function<pid_t()>* run;
    pid_t pid = -1;
    int error = 0;
    bool done = false;
  };
  Forker() {
    std::thread([this] { loop(); }).detach();
  }
  void loop() {
    pthread_setname_np(pthread_self(), "forker");
    for (;;) {
      Job* job;
      {
        std::unique_lock<std::mutex> g(lock_);
        wake_.wait(g, [&] { return !queue_.empty(); });
        job = queue_.front();
        queue_.pop_front();
      }
      pid_t pid = (*job->run)();
      int error = errno;
      {
        std::lock_guard<std::mutex> g(lock_);
        job->pid = pid;
        job->error = pid < 0 ? error : 0;
        job->done = true;
      }
      done_.notify_all();
    }
  }
  std::mutex lock_;
  std::condition_variable wake_, done_;
  std::deque<Job*> queue_;
};

}  // namespace

Result<Child> spawn_process(const std::string& program, const std::vector<std::string>& args,
                            const SpawnOptions& opts) {
  Pipes pipes;
  TRY_STATUS(open_pipes(opts, pipes));
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  const pid_t app = getpid();
  int e = 0;
  pid_t pid = Forker::instance().fork(
      [&]() -> pid_t {
        pid_t forked = ::fork();
        if (forked == 0) exec_child(program, argv, opts, pipes, app);
        return forked;
      },
      e);
  if (pid < 0) {
    pipes.close_all();
    return Err(os_error_text(e));
  }
  if (auto e = start_error(pipes)) {
    int st;
    waitpid(pid, &st, 0);
    pipes.close_all();
    return Err(os_error_text(*e));
  }
  Child c;
  c.pid_ = pid;
  if (opts.in == Stdio::Pipe) {
    ::close(pipes.in[0]);
    c.in_ = pipes.in[1];
  }
  if (opts.out == Stdio::Pipe) {
    ::close(pipes.out[1]);
    c.out_ = pipes.out[0];
  }
  if (opts.err == Stdio::Pipe) {
    ::close(pipes.err[1]);
    c.err_ = pipes.err[0];
  }
  return c;
}

void drain_fd(int fd, const std::function<void(const char*, size_t)>& sink) {
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    sink(buf, static_cast<size_t>(n));
  }
}

Result<ProcessOutput> run_process(const std::string& program, const std::vector<std::string>& args,
                                  const SpawnOptions& opts) {
  TRY(Child child, spawn_process(program, args, opts));
  std::string out, err;
  // Drain both pipes together so neither fills up and stalls the child.
  struct pollfd fds[2];
  int nfds = 0;
  int ofd = child.stdout_fd(), efd = child.stderr_fd();
  char buf[65536];
  while (ofd >= 0 || efd >= 0) {
    nfds = 0;
    if (ofd >= 0) fds[nfds++] = {ofd, POLLIN, 0};
    if (efd >= 0) fds[nfds++] = {efd, POLLIN, 0};
    int r = poll(fds, nfds, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < nfds; ++k) {
      if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(fds[k].fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      bool is_out = fds[k].fd == ofd;
      if (n <= 0) {
        if (is_out) ofd = -1;
        else efd = -1;
        continue;
      }
      (is_out ? out : err).append(buf, static_cast<size_t>(n));
    }
  }
  child.close_stdout();
  child.close_stderr();
  ProcessOutput po = child.wait();
  po.out = std::move(out);
  po.err = std::move(err);
  return po;
}

bool write_all(int fd, const void* data, size_t len) {
  const char* p = static_cast<const char*>(data);
  while (len > 0) {
    ssize_t n = write(fd, p, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that takes no byte would loop for ever; it counts as an error.
      if (n == 0) errno = EIO;
      return false;
    }
    p += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

void ignore_sigpipe() { signal(SIGPIPE, SIG_IGN); }

}  // namespace morvela
