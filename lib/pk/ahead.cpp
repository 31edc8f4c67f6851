// Worker threads that pack buffers while their owner goes on; see PkAhead in pk.h.
#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "lib/exc/exc.h"
#include "lib/mem/mem.h"
#include "lib/pk/pk.h"

namespace {

enum class JobState { Queued, Busy, Done };

struct Job {
  int method = 0;
  const void* src = nullptr;
  size_t srcLen = 0, dstSize = 0;
  MemPtr<unsigned char> out;
  int64_t result = 0;
  JobState state = JobState::Queued;
};

thread_local PkAhead::State* t_owner = nullptr;  // the workers this thread hands buffers to

}  // namespace

struct PkAhead::State {
  // A sleeping worker is woken only once this many buffers, or bytes, wait: waking one per small
  // buffer costs the owner a system call each, while a worker that is up takes every buffer
  // queued before it sleeps again. A buffer nobody has begun is packed by its own call.
  static constexpr size_t kWakeJobs = 4;
  static constexpr size_t kWakeBytes = size_t{64} << 10;

  mutable std::mutex m;
  std::condition_variable work;  // workers wait here for buffers
  std::condition_variable done;  // the owner waits here for a buffer a worker is packing
  bool stop = false;
  int idle = 0;  // workers waiting for buffers
  size_t queued = 0, queuedBytes = 0;  // buffers no worker has begun
  std::deque<std::unique_ptr<Job>> jobs;  // in the order started
  std::vector<std::thread> workers;

  void run() {
    std::unique_lock<std::mutex> lock(m);
    for (;;) {
      Job* job = nullptr;
      while (!stop && (job = firstQueued()) == nullptr) {
        ++idle;
        work.wait(lock);
        --idle;
      }
      if (stop) return;
      pack(lock, job);
    }
  }

  // Packs a queued job with the lock let go meanwhile.
  void pack(std::unique_lock<std::mutex>& lock, Job* job) {
    job->state = JobState::Busy;
    --queued;
    queuedBytes -= job->srcLen;
    lock.unlock();
    // The packer must not take the job it is packing; run where frames of the owner's call are
    // linked, it gives its code rather than raising it through them, and a raise it makes is no
    // raise of the owner's (the owner's call raises the code again where it is asked for).
    State* owner = std::exchange(t_owner, nullptr);
    const bool hadFirst = ExcGetFirstRaise().file != nullptr;
    int64_t r = 0;
    const int code = excRun([&] {
      r = job->method == PK_LZ ? lzPack(job->src, job->srcLen, job->out.get(), job->dstSize)
                               : fastpkPack(job->src, job->srcLen, job->out.get(), job->dstSize);
    });
    if (code != 0) r = code;
    if (!hadFirst) ExcClearFirstRaise();
    t_owner = owner;
    lock.lock();
    job->result = r;
    job->state = JobState::Done;
    done.notify_all();
  }

  Job* firstQueued() {
    if (queued == 0) return nullptr;
    for (auto& j : jobs)
      if (j->state == JobState::Queued) return j.get();
    return nullptr;
  }

  std::deque<std::unique_ptr<Job>>::iterator find(const void* src) {
    return std::find_if(jobs.begin(), jobs.end(), [&](const auto& j) { return j->src == src; });
  }
  // Removes a job no worker holds.
  void erase(std::deque<std::unique_ptr<Job>>::iterator it) {
    if ((*it)->state == JobState::Queued) {
      --queued;
      queuedBytes -= (*it)->srcLen;
    }
    jobs.erase(it);
  }
  void stopAll() {
    {
      std::lock_guard<std::mutex> lock(m);
      stop = true;
    }
    work.notify_all();
    for (std::thread& t : workers) t.join();
  }
  void waitDone(std::unique_lock<std::mutex>& lock, const Job* job) {
    done.wait(lock, [&] { return job->state != JobState::Busy; });
  }
};


int PkAhead::Workers() {
  int cpus = static_cast<int>(std::thread::hardware_concurrency());
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) cpus = std::min(cpus, CPU_COUNT(&set));
  return std::clamp(cpus - 1, 0, 2);
}

PkAhead::PkAhead(int workers) : s_(std::make_unique<State>()) {
  try {
    for (int i = 0; i < workers; ++i) s_->workers.emplace_back([st = s_.get()] { st->run(); });
  } catch (...) {
    s_->stopAll();  // the workers already started are joined before the state goes
    throw;
  }
  t_owner = s_.get();
}

PkAhead::~PkAhead() {
  s_->stopAll();
  if (t_owner == s_.get()) t_owner = nullptr;
}

void PkAhead::Start(int method, const void* src, size_t srcLen, size_t dstSize) {
  auto job = std::make_unique<Job>();
  job->method = method;
  job->src = src;
  job->srcLen = srcLen;
  job->dstSize = dstSize;
  job->out.reset(static_cast<unsigned char*>(memAlloc(std::max<size_t>(dstSize, 1))));
  bool wake;
  {
    std::lock_guard<std::mutex> lock(s_->m);
    s_->jobs.push_back(std::move(job));
    ++s_->queued;
    s_->queuedBytes += srcLen;
    wake = s_->idle > 0 && (s_->queued >= State::kWakeJobs || s_->queuedBytes >= State::kWakeBytes);
  }
  if (wake) s_->work.notify_one();
}

bool PkAhead::Ready(const void* src) const {
  std::lock_guard<std::mutex> lock(s_->m);
  auto it = s_->find(src);
  return it == s_->jobs.end() || (*it)->state == JobState::Done;
}

void PkAhead::Drop(const void* src) {
  std::unique_lock<std::mutex> lock(s_->m);
  auto it = s_->find(src);
  if (it == s_->jobs.end()) return;
  s_->waitDone(lock, it->get());
  s_->erase(it);  // only this thread adds or removes jobs
}

int64_t PkAhead::Take(int method, const void* src, size_t srcLen, void* dst, size_t dstSize) {
  State* s = t_owner;
  if (s == nullptr) return kNoMatch;
  std::unique_lock<std::mutex> lock(s->m);
  auto it = s->find(src);
  if (it == s->jobs.end()) return kNoMatch;
  Job* job = it->get();
  if (job->method != method || job->srcLen != srcLen || job->dstSize != dstSize) return kNoMatch;
  // Not begun: the caller packs it in place, and a sleeping worker takes the ones queued after it
  // (fewer than wake one by themselves when a put ends).
  if (job->state == JobState::Queued && s->queued > 1 && s->idle > 0) s->work.notify_one();
  // While a worker packs this one, the caller packs the next ones not begun rather than wait.
  while (job->state == JobState::Busy) {
    Job* other = s->firstQueued();
    if (other == nullptr) {
      s->waitDone(lock, job);
      break;
    }
    s->pack(lock, other);
  }
  int64_t r = kNoMatch;
  if (job->state == JobState::Done) {
    r = job->result;
    if (r > 0) std::memcpy(dst, job->out.get(), static_cast<size_t>(r));
  }
  // Not begun: the caller packs it at once instead of waiting behind the others.
  s->erase(s->find(src));
  return r;
}
