// The development host: what the editor does around one filter. It holds
// the filter's control values, offers the host services, owns the settings
// window and the worker pool, and calls the filter's processing entry.
#ifndef BRISSEL_DEVHOST_FILTER_HOST_H
#define BRISSEL_DEVHOST_FILTER_HOST_H

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "devhost/host_window.h"
#include "devhost/worker_pool.h"
#include "host/descriptor.h"

namespace devhost {

using BandValues = std::array<int32_t, 4>;

struct HostSettings {
  // Worker threads of the host's parallel runner; 0 leaves the runner slot
  // null, so the filter runs on the calling thread alone.
  int threads = 1;
  // The benchmark switch, which the descriptor declares no check box for.
  int32_t benchmarkSwitch = 0;
};

class FilterHost {
 public:
  // Control values start from the descriptor's defaults: the band values
  // from the track bars, the flip switch from the first check box.
  FilterHost(const FilterDescriptor& descriptor, const HostSettings& settings);
  ~FilterHost();
  FilterHost(const FilterHost&) = delete;
  FilterHost& operator=(const FilterHost&) = delete;

  const FilterDescriptor& descriptor() const { return descriptor_; }
  FilterInstance* instance() { return &hosted_.record; }
  int32_t* bandValues() { return bands_.data(); }
  int32_t* switchValues() { return switches_.data(); }
  BandValues bands() const { return bands_; }
  void SetBands(const BandValues& bands) { bands_ = bands; }

  // The handle to put in every FrameRecord; QuerySaving answers for it.
  void* editHandle() { return &hosted_; }
  // While saving, QuerySaving answers non-zero, as during an export.
  void SetSaving(bool saving) { saving_ = saving; }

  // Calls the descriptor's processing entry; returns what it returned.
  int Process(FrameRecord* frame);

  std::string WindowTitle() const { return window_.Title(); }
  HostWindow& window() { return window_; }

  // The band values at every RefreshFilterWindow since the last Process.
  const std::vector<BandValues>& refreshes() const { return refreshes_; }
  // Service calls since the host was made.
  long runnerCalls() const { return runnerCalls_; }
  // The routine of the latest ParallelRunner call, null before the first.
  RowWorker lastRoutine() const { return lastRoutine_; }
  long querySavingCalls() const { return querySavingCalls_; }
  int threads() const { return pool_ ? pool_->threads() : 0; }
  // The runner's workers, for the host's own work between frames (null
  // when no runner is offered). Not while Process runs.
  WorkerPool* pool() { return pool_.get(); }

 private:
  // The record the filter sees, with the way back to its host.
  struct Hosted {
    FilterInstance record;
    FilterHost* host;
  };
  static FilterHost& Of(FilterInstance* instance);
  static int BRISSEL_CALL QuerySaving(void* editHandle);
  static int BRISSEL_CALL RefreshFilterWindow(FilterInstance* instance);
  static int BRISSEL_CALL ParallelRunner(RowWorker routine, FilterInstance* instance,
                                         FrameRecord* frame);

  const FilterDescriptor& descriptor_;
  BandValues bands_ = {};
  std::array<int32_t, 2> switches_ = {};
  HostServices services_ = {};
  HostWindow window_;
  std::unique_ptr<WorkerPool> pool_;
  Hosted hosted_ = {};
  bool saving_ = false;
  std::vector<BandValues> refreshes_;
  long runnerCalls_ = 0;
  RowWorker lastRoutine_ = nullptr;
  long querySavingCalls_ = 0;
};

}  // namespace devhost

#endif  // BRISSEL_DEVHOST_FILTER_HOST_H
