// Shared pieces of the text-form and synchronisation tests: sample models that hold every
// metaclass with every kind of property, a description of a model that does not go through
// the text forms (the oracle the round trips are compared with), and small helpers.
#pragma once

#include <foundation/core/except/IException.hpp>
#include <qf/zero/Listener.hpp>
#include <qf/zero/Meta.hpp>
#include <qf/zero/Model.hpp>
#include <qf/zero/ModelElement.hpp>
#include <qf/zero/Transaction.hpp>
#include <qf/zero/io/Serialization.hpp>
#include <sequencediagram/lang/syntax/Syntax.hpp>
#include <sequencediagram/lang/view/View.hpp>

#include <boost/optional.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace iotest {

namespace syn = sequencediagram::lang::syntax;
namespace vw = sequencediagram::lang::view;
using qf::zero::Model;
using qf::zero::ModelElement;
using qf::zero::ModelElementImpl;
using qf::zero::Uuid;

/// A test-only metaclass with one property of every value type and every kind of
/// containment, for what the metamodel does not use (bool, optional texts of every kind).
struct RecordImpl : qf::zero::ModelElementImpl {
  bool flag = false;
  std::int32_t i32 = 0;
  std::uint32_t u32 = 0;
  std::uint64_t u64 = 0;
  double real = 0;
  boost::optional<double> maybeReal;
  std::u16string text;
  Uuid id{};
  boost::optional<Uuid> key;
  qf::zero::StringList list;
  qf::zero::StringSet set;
  qf::zero::DoublePair pair{};
  boost::optional<qf::zero::DoublePair> maybePair;
  ModelElementImpl* link = nullptr;
  ModelElementImpl* single = nullptr;
  std::vector<ModelElementImpl*> items;
  std::vector<ModelElementImpl*> bag;
  qf::zero::UuidElementMap byKey;
};
qf::zero::meta::Class const& recordClass();
qf::zero::meta::Property const& recordProperty(char const* name);

/// Makes sure that every metaclass of the metamodel is registered.
void registerMetamodel();

/// The uuid with `n` in its last bytes: 00000000-0000-0000-0000-0000000000nn.
Uuid uuidOf(unsigned n);
std::u16string uuidText16(Uuid const& id);

/// A syntax model with an element of every concrete syntax class and a value in every
/// property, a view model of the same diagram, and a model of records; texts hold markup
/// characters, controls, non-BMP characters and unpaired surrogates.
struct Sample {
  Model syntax;
  Model view;
  Model records;
  syn::Interaction interaction;
  syn::Lifeline car, engine, starter, bus;
  syn::Message message;
  syn::Operand rootOperand;
  syn::AltCompositeFragment alt;
};
Sample buildSample();

/// Every element reachable from the top-level elements, each with its class, uuid and
/// every property (references and children by uuid), read through the reflective calls
/// only. Two models with the same description hold the same content.
std::vector<std::string> describe(Model const& model);
/// The same for the subtrees of `roots`.
std::vector<std::string> describe(std::vector<ModelElement> const& roots);
/// The qualified class names of every element of `model`.
std::vector<std::string> classesOf(Model const& model);

std::u16string toXml(Model const& model);
std::u16string toJson(std::vector<ModelElement> const& elements);

/// Parses into `target` inside an outermost transaction of its own, committed.
std::vector<ModelElement> loadXml(Model const& target, std::u16string const& text, bool evolve = true);
std::vector<ModelElement> loadJson(Model const& target, std::u16string const& text, bool remap = false);

/// The exception that `f` raised, or none.
std::optional<foundation::core::except::IException> raised(std::function<void()> const& f);

/// Counts the change reports of a model while it is alive.
class ReportCounter final : public qf::zero::Listener {
public:
  explicit ReportCounter(Model model);
  ~ReportCounter() override;
  void modelChanged(qf::zero::ReportData const& report) override;
  int reports = 0;
  std::size_t created = 0;

private:
  Model model_;
};

/// `text` as UTF-16 (ASCII only).
std::u16string u16(std::string const& text);

} // namespace iotest
