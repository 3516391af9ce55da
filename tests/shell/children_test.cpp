// Child processes end with the app, however it ends, and live on after the
// thread that started them.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/process.h"
#include "support/support.h"

namespace morvela {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The children of a process, over all its threads.
std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> out;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", ec)) {
    std::istringstream ids(read_text(task.path() / "children"));
    for (pid_t c; ids >> c;) out.push_back(c);
  }
  return out;
}

std::string name_of(pid_t pid) {
  std::string comm = read_text(fs::path("/proc") / std::to_string(pid) / "comm");
  while (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return comm;
}

// Waits for the thread to be gone from the process, after which anything its
// end sets off has happened.
void wait_gone(pid_t tid) {
  fs::path task = fs::path("/proc/self/task") / std::to_string(tid);
  while (fs::exists(task)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(ChildProcesses, OutliveTheThreadThatStartedThem) {
  // An export's encoder is started by the command's thread and fed by later
  // commands, after that thread may have ended.
  std::optional<Child> child;
  pid_t tid = 0;
  std::thread starter([&] {
    tid = static_cast<pid_t>(syscall(SYS_gettid));
    SpawnOptions opts;
    opts.in = Stdio::Pipe;
    opts.out = Stdio::Null;
    opts.err = Stdio::Null;
    auto started = spawn_process("cat", {}, opts);
    ASSERT_TRUE(started.ok()) << started.error();
    child.emplace(std::move(started).value());
  });
  starter.join();
  ASSERT_TRUE(child);
  wait_gone(tid);
  ASSERT_TRUE(write_all(child->stdin_fd(), "still here", 10));
  child->close_stdin();
  ProcessOutput end = child->wait();
  EXPECT_TRUE(end.exited) << "ended by signal " << end.signal;
  EXPECT_EQ(end.status, 0);
}

// A long ffmpeg job (the filmstrip of a two-minute file) under the real
// command harness: when the harness is killed or told to stop, its ffmpeg is
// killed at once rather than running to its end.
TEST(ChildProcesses, EndWithTheApp) {
  test::TempDir dir;
  fs::path clip = dir.path() / "clip.mp4", longer = dir.path() / "long.mp4";
  ASSERT_EQ(test::run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30:duration=2", "-c:v",
                       "libx264", "-preset", "ultrafast", clip.string()}),
            0);
  // Copied sixty times over: made at once, read for seconds.
  ASSERT_EQ(test::run(
                {"ffmpeg", "-v", "error", "-stream_loop", "59", "-i", clip.string(), "-c", "copy", longer.string()}),
            0);
  // Orphans come to this process, which can then tell how they ended.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  for (int sig : {SIGKILL, SIGTERM}) {
    SCOPED_TRACE(strsignal(sig));
    SpawnOptions opts;
    opts.out = Stdio::Null;
    opts.err = Stdio::Null;
    auto app = spawn_process(test::invoke_path(),
                             {"get_video_filmstrip", json{{"path", longer.string()}, {"count", 120}}.dump()}, opts);
    ASSERT_TRUE(app.ok()) << app.error();
    pid_t ffmpeg = 0;
    while (!ffmpeg) {
      for (pid_t c : children_of(app->pid()))
        if (name_of(c) == "ffmpeg") ffmpeg = c;
      ASSERT_FALSE(app->pid() <= 0);
      if (!ffmpeg) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(::kill(app->pid(), sig), 0);
    ProcessOutput ended = app->wait();
    EXPECT_FALSE(ended.exited);
    int status = 0;
    ASSERT_EQ(waitpid(ffmpeg, &status, 0), ffmpeg);
    // Run to its end, it would have exited with status 0.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
  }
}

TEST(ChildProcesses, WorkInTheBackgroundRunsBelowTheAppsPriority) {
  // Its processor share and its disk share, each as the child reads its own.
  auto priorities = [](bool background) {
    SpawnOptions opts;
    opts.background = background;
    auto r = run_process("sh", {"-c", "nice; ionice"}, opts);
    EXPECT_TRUE(r.ok() && r->success());
    return r.ok() ? r->out : "";
  };
  const int own = ::getpriority(PRIO_PROCESS, 0);
  EXPECT_EQ(priorities(true), std::to_string(std::min(19, own + 10)) + "\nbest-effort: prio 7\n");
  EXPECT_EQ(priorities(false).substr(0, priorities(false).find('\n')), std::to_string(own));
}

}  // namespace
}  // namespace morvela
