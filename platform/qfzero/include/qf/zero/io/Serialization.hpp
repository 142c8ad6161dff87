// Text forms of models: XML for a whole model, JSON for a list of elements. Both are
// UTF-16 text and deterministic: the same model gives the same text, byte for byte.
#pragma once

#include <qf/zero/Export.hpp>
#include <qf/zero/Model.hpp>
#include <qf/zero/ModelElement.hpp>

#include <string>
#include <vector>

namespace qf::zero::io {

/// Where a serializer writes its text.
class QF_ZERO_API SerializationOutput {
public:
  /// Writes into `target`, replacing what it held. `target` must outlive the output.
  static SerializationOutput forUTF16String(std::u16string& target);
  std::u16string& text() const noexcept { return *target_; }

private:
  explicit SerializationOutput(std::u16string& target) : target_(&target) {}
  std::u16string* target_;
};

/// Options of a parse.
class QF_ZERO_API ParseCustomizer {
public:
  /// When true, a text of an older format version is brought up to the current one while
  /// it is read; when false only the current version loads.
  void setEvolveIfNeeded(bool evolve) noexcept { evolve_ = evolve; }
  bool getEvolveIfNeeded() const noexcept { return evolve_; }

private:
  bool evolve_ = false;
};

/// Writes a whole model (all elements, from the top-level elements down) as XML. Nothing
/// recurses over the depth of the model.
class QF_ZERO_API XmlSerializer {
public:
  void serialize(Model const& model, SerializationOutput const& output) const;
};

/// Reads an XML text into a target model inside the caller's open transaction (none open:
/// "qf0:messages" "NoActiveTransaction"). The elements keep the uuids of the text. A text
/// that is refused leaves the target model exactly as it was and raises a message id of
/// "qf0:messages"; the keys, and the form of the text, are described in
/// src/io/XmlSerializer.cpp. The metaclasses named by the text must be registered (their
/// package built) before the parse.
class QF_ZERO_API XmlParser {
public:
  XmlParser(ParseCustomizer customizer, Model target);
  /// Parses `text`; returns the top-level elements read, in text order.
  std::vector<ModelElement> parse(std::u16string const& text);

private:
  ParseCustomizer customizer_;
  Model target_;
};

/// Writes a list of elements, each with its containment subtree, as JSON. An element of
/// the list that lies in the subtree of another listed element is written once, inside
/// it. References to elements outside the written subtrees are written by uuid. The cost
/// depends on the written elements only, not on the size of their model. A null or
/// destroyed element in the list raises "qf0:messages" "ElementNotValid".
class QF_ZERO_API JSONSerializer {
public:
  void serialize(std::vector<ModelElement> const& elements, SerializationOutput const& output) const;
};

/// Reads a JSON text of `JSONSerializer` into a target model inside the caller's open
/// transaction. References by uuid resolve to elements of the text or of the target model.
/// A refused text leaves the target model exactly as it was, the parsed list empty, and
/// raises a message id of "qf0:messages" (keys and form: src/io/JsonSerializer.cpp).
class QF_ZERO_API JSONParser {
public:
  explicit JSONParser(Model target);
  /// When true (the default), every parsed element gets a fresh uuid and references
  /// between parsed elements are rewritten to match; when false uuids are kept.
  void setShouldRemapUuids(bool remap) noexcept { remap_ = remap; }
  void parseString(std::u16string const& text);
  /// Exactly the elements that the serialized list held, in its order.
  std::vector<ModelElement> const& getParsedElements() const noexcept { return parsed_; }

private:
  Model target_;
  bool remap_ = true;
  std::vector<ModelElement> parsed_;
};

} // namespace qf::zero::io
