#pragma once
// The table of running export jobs: job id → job.
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace morvela {

struct Job;

struct Exports {
  std::mutex lock;
  std::map<std::string, std::shared_ptr<Job>> jobs;
};

}  // namespace morvela
