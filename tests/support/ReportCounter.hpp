// A listener that counts the change reports of one model while it exists.
#pragma once

#include <qf/zero/Listener.hpp>
#include <qf/zero/Model.hpp>

namespace sd::test {

class ReportCounter : public qf::zero::Listener {
public:
  explicit ReportCounter(qf::zero::Model const& observed) : model(observed) { model->addShallowListener(this); }
  ~ReportCounter() override { model->removeListener(this); }
  ReportCounter(ReportCounter const&) = delete;
  ReportCounter& operator=(ReportCounter const&) = delete;
  void modelChanged(qf::zero::ReportData const&) override { ++reports; }
  int reports = 0;

private:
  qf::zero::Model model;
};

} // namespace sd::test
