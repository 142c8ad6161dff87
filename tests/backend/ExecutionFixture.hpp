// A diagram with two lifelines and three messages between them, built through the edit
// operations over a recording backend, and the calls an application makes on the
// diagram's execution listeners during a simulation.
#pragma once

#include "support/DiagramFixture.hpp"

#include <sd/core/Operations.hpp>
#include <sd/core/SequenceDiagramExecutionListener.hpp>
#include <sd/core/SequenceDiagramSimulationCommand.hpp>
#include <sd/core/SequenceDiagramSimulationStatus.hpp>
#include <sd/core/SequenceDiagramStyler.hpp>

#include <fl/i18n/Utf.hpp>
#include <vksv/Diagnostics.hpp>

#include <boost/uuid/nil_generator.hpp>
#include <boost/uuid/uuid.hpp>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace sd::backend_test {

namespace syntax = sequencediagram::lang::syntax;
namespace view = sequencediagram::lang::view;
using namespace sd::core;
using Uuid = boost::uuids::uuid;
using Styles = std::set<std::u16string>;
using Texts = std::vector<std::string>;

inline Uuid const nil = boost::uuids::nil_uuid();

/// Records the commands and execute flags it is told, under its own name, into a log that
/// several listeners share; can be made to throw from either.
class LoggingListener : public SequenceDiagramExecutionListener {
public:
  LoggingListener(std::string listenerName, Texts& sharedLog) : name(std::move(listenerName)), log(sharedLog) {}
  void observeSimCommand(SequenceDiagramSimulationCommand command) override {
    log.push_back(name + ":" + fl::i18n::to_utf8(simulationCommandToString(command)));
    if (throwsOnCommand)
      throw std::runtime_error("listener failed on a command");
  }
  void observeShouldExecute(bool flag) override {
    log.push_back(name + ":execute=" + (flag ? "1" : "0"));
    if (throwsOnFlag)
      throw std::runtime_error("listener failed on the execute flag");
  }
  bool throwsOnCommand = false;
  bool throwsOnFlag = false;

private:
  std::string name;
  Texts& log;
};

class ExecutionTest : public test::DiagramFixture {
protected:
  void SetUp() override {
    vksv::clearRecordedWarnings();
    edit([this](Operations& ops) {
      a = ops.addLifeline(u"A", u"be/A", nil, nil);
      b = ops.addLifeline(u"B", u"be/B", nil, nil);
      for (std::size_t i = 0; i < messages.size(); ++i) {
        std::u16string const name = u"m" + std::u16string(1, static_cast<char16_t>(u'0' + i));
        messages[i] = ops.createMessage(name, u"be/" + name, name + u"s", u"be/" + name + u"s", a, name + u"e",
                                        u"be/" + name + u"e", b, nil, rootOperand().getUuid());
      }
    });
    backend.clear();
  }
  void TearDown() override { vksv::clearRecordedWarnings(); }

  // ---- what the application tells every listener of the diagram ----------------------------
  void tell(std::function<void(SequenceDiagramExecutionListener&)> const& call) const {
    for (std::shared_ptr<SequenceDiagramExecutionListener> const& listener : diagram->getExecutionListeners())
      call(*listener);
  }
  void status(SequenceDiagramSimulationStatus s) const {
    tell([s](SequenceDiagramExecutionListener& l) { l.observeSimStatus(s); });
  }
  void visit(Uuid const& element, double time) const {
    tell([&](SequenceDiagramExecutionListener& l) { l.observeVisitMessage(element, time); });
  }
  void invalid(Uuid const& element, double time) const {
    tell([&](SequenceDiagramExecutionListener& l) { l.observeInvalidMessage(element, time); });
  }

  // ---- readers -------------------------------------------------------------------------------
  /// The styles of a syntax element's view twin.
  Styles stylesOf(Uuid const& syntaxElement) const {
    view::ViewElement const twin = rootDiagram()->getViewElements().find(syntaxElement);
    return twin ? Styles(twin->getStyles().begin(), twin->getStyles().end()) : Styles{};
  }
  /// Gives a syntax element's view twin a style, in a styling pass of its own.
  void giveStyle(Uuid const& syntaxElement, std::u16string const& style) const {
    diagram->createStyler()->addSyntaxStyle(syntaxElement, style);
  }
  /// The commands the backend received, as texts, each checked for the root URI.
  Texts backendCommands() const {
    Texts out;
    for (test::BackendCall const& call : backend.callsOf("simulationCommand")) {
      EXPECT_EQ(call.arguments.at(0), test::kBackendRootUri);
      out.push_back(fl::i18n::to_utf8(call.arguments.at(1)));
    }
    return out;
  }

  Uuid a, b;
  std::array<Uuid, 3> messages;
};

} // namespace sd::backend_test
