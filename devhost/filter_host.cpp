/*
 * Plays the editor's part around one filter. The constructor wires one filter record to the
 * control arrays, the services and the window; Process hands that record to the plug-in, which
 * calls back into the static services while it runs. Those services have no object of their own,
 * so each recovers the host from the pointer it is given.
 */
#include "devhost/filter_host.h"

namespace devhost {

FilterHost::FilterHost(const FilterDescriptor& descriptor, const HostSettings& settings)
    : descriptor_(descriptor) {
  // Only four band slots exist, so further track bars are ignored; missing ones stay zero.
  for (int i = 0; i < descriptor.trackBarCount && i < 4; ++i) {
    bands_[i] = descriptor.trackBarDefaults[i];
  }
  switches_[kSwitchFlip] =
      descriptor.checkBoxCount > 0 ? descriptor.checkBoxDefaults[0] : 0;
  switches_[kSwitchBenchmark] = settings.benchmarkSwitch;

  services_.QuerySaving = &FilterHost::QuerySaving;
  services_.RefreshFilterWindow = &FilterHost::RefreshFilterWindow;
  if (settings.threads > 0) {
    pool_ = std::make_unique<WorkerPool>(settings.threads);
    services_.ParallelRunner = &FilterHost::ParallelRunner;
  }

  // The record points into this object's own members, so the host must stay at one address.
  hosted_.host = this;
  hosted_.record.bandValues = bands_.data();
  hosted_.record.switchValues = switches_.data();
  hosted_.record.services = &services_;
  hosted_.record.window = window_.handle();
}

FilterHost::~FilterHost() = default;

int FilterHost::Process(FrameRecord* frame) {
  refreshes_.clear();
  return descriptor_.processEntry(&hosted_.record, frame);
}

FilterHost& FilterHost::Of(FilterInstance* instance) {
  // The cast holds only while record is the first member of Hosted.
  return *reinterpret_cast<Hosted*>(instance)->host;
}

int BRISSEL_CALL FilterHost::QuerySaving(void* editHandle) {
  FilterHost& host = *static_cast<Hosted*>(editHandle)->host;
  ++host.querySavingCalls_;
  return host.saving_ ? 1 : 0;
}

int BRISSEL_CALL FilterHost::RefreshFilterWindow(FilterInstance* instance) {
  FilterHost& host = Of(instance);
  host.refreshes_.push_back(host.bands_);
  return 1;
}

int BRISSEL_CALL FilterHost::ParallelRunner(RowWorker routine, FilterInstance* instance,
                                            FrameRecord* frame) {
  FilterHost& host = Of(instance);
  ++host.runnerCalls_;
  host.lastRoutine_ = routine;
  host.pool_->Run(routine, instance, frame);
  return 1;
}

}  // namespace devhost
