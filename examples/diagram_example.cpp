// Creates a diagram, makes one edit and prints what its syntax and view models hold.
#include <sd/core/BackendInterface.hpp>
#include <sd/core/Getter.hpp>
#include <sd/core/Operations.hpp>
#include <sd/core/SequenceDiagram.hpp>
#include <sd/core/StringUtils.hpp>
#include <sd/core/TestSequenceDiagramModelGetter.hpp>

#include <fl/i18n/Utf.hpp>
#include <qf/zero/Meta.hpp>
#include <qf/zero/Model.hpp>

#include <iostream>
#include <string>

namespace {

/// A backend that knows nothing: every element matches, no styles, no simulation.
class QuietBackend : public sd::core::BackendInterface {
public:
  void reserved1() const override {}
  void reserved2() const override {}
  void reserved3() const override {}
  void reserved4() const override {}
  void reserved5() const override {}
  void reserved6() const override {}
  void reserved7() const override {}
  void reserved8() const override {}
  void reserved9() const override {}
  sd::core::OrphanCheckResult isLifelineOrphanedOrError(sd::core::ustring const&, sd::core::ustring const&,
                                                        sd::core::ustring const&,
                                                        sd::core::ustring const&) const override {
    return false;
  }
  sd::core::OrphanCheckResult isMessageOrphanedOrError(sd::core::ustring const&, sd::core::ustring const&,
                                                       sd::core::ustring const&,
                                                       sd::core::ustring const&) const override {
    return false;
  }
  sd::core::OrphanCheckResult isMessageEndOrphanedOrError(sd::core::ustring const&,
                                                          sd::core::ustring const&) const override {
    return false;
  }
  sd::core::OrphanCheckResult isConditionElementOrphanedOrError(sd::core::ustring const&, sd::core::ustring const&,
                                                                std::vector<sd::core::ustring> const&) const override {
    return false;
  }
  void setDirty(sd::core::ustring const& uri) const override {
    std::cout << "backend: diagram under " << fl::i18n::to_utf8(uri) << " changed\n";
  }
  void simulationCommand(sd::core::ustring const&, sd::core::SequenceDiagramSimulationCommand) const override {}
  std::vector<sd::core::ustring> getStylesForElement(sd::core::ustring const&,
                                                     sd::core::ustring const&) const override {
    return {};
  }
};

void printModel(char const* title, qf::zero::Model const& model) {
  std::cout << title << " (" << model->size() << " elements):\n";
  for (qf::zero::ModelElement const& top : model->getTopLevelElements())
    std::cout << "  top-level " << top->metaClass().getName() << " "
              << sd::core::StringUtils::uuidToStdStr(top.getUuid()) << "\n";
}

} // namespace

int main() {
  QuietBackend backend;
  sd::core::SequenceDiagram diagram(u"Example", u"backend://example", &backend);
  std::cout << "diagram \"" << fl::i18n::to_utf8(diagram.getName()) << "\" id "
            << sd::core::StringUtils::uuidToStdStr(diagram.getId()) << "\n";

  diagram.modify([](sd::core::Operations*) {});

  auto const interaction = diagram.getInteraction();
  auto const rootFragment = interaction->getRootFragment();
  std::cout << "interaction change level " << interaction->getChangeLevel() << ", root fragment "
            << sd::core::StringUtils::uuidToStdStr(rootFragment.getUuid()) << " with "
            << diagram.syntaxGetter().get<sd::core::Getter::CompositeFragmentOperands>(rootFragment.getUuid()).size()
            << " operand(s)\n";
  for (auto const& operand : rootFragment->getOperands())
    std::cout << "  operand " << sd::core::StringUtils::uuidToStdStr(operand.getUuid()) << " info "
              << operand->getOperandInfo()->metaClass().getName() << "\n";

  printModel("syntax model", sd::core::TestSequenceDiagramModelGetter::getSyntaxModel(diagram));
  printModel("view model", sd::core::TestSequenceDiagramModelGetter::getViewModel(diagram));
  return 0;
}
