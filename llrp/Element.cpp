/*
 * Builds, reads and prints elements whose fields are addressed by name. A name is looked up in the
 * definition, and the position of its FieldDef there is also the index into fields_, so the two
 * must keep the same length and order. The setters all end in mutableField, which refuses a field
 * that stores its value in another way. Sub-parameters are held by value, so an element owns its
 * whole subtree; add() places them by the definition, append() at the end. An element without a
 * definition is opaque and has a raw body instead of fields.
 */
#include "llrp/Element.h"

#include <algorithm>
#include <cassert>
#include <ostream>

namespace korvan::llrp {

namespace {

// Names the member of FieldValue that carries a value. Bits uses bytes together with bitCount;
// None is for reserved bits, which carry no value.
enum class Storage { Number, Bytes, Items, Bits, None };

Storage storageOf(FieldType type)
{
    switch (type) {
    case FieldType::U96:
    case FieldType::U8v:
    case FieldType::Utf8v:
    case FieldType::BytesToEnd:
        return Storage::Bytes;
    case FieldType::U16v:
    case FieldType::U32v:
        return Storage::Items;
    case FieldType::U1v:
        return Storage::Bits;
    case FieldType::Reserved:
        return Storage::None;
    // The fixed-width integers up to 64 bits, signed or not, share the number member.
    default:
        return Storage::Number;
    }
}

// fieldValue() returns a reference, so its fallback needs an object that outlives the call.
const FieldValue kNoValue;

} // namespace

// Reserved fields get an entry in fields_ too; leaving them out would shift the index of each
// field behind them.
Element::Element(const ElementDef *def, std::uint16_t type, bool message)
    : def_(def), type_(type), message_(message), fields_(def ? def->fields.size() : 0)
{
    if (def) {
        for (std::size_t i = 0; i < def->fields.size(); ++i) {
            // A U96 has a fixed size, so a new element already holds its 12 zero bytes, while the
            // variable-length types start empty.
            if (def->fields[i].type == FieldType::U96)
                fields_[i].bytes.resize(12);
        }
    }
}

Element Element::parameter(std::string_view name)
{
    const ElementDef *def = findByName(name);
    assert(def && !def->message);
    // Where asserts are compiled out, an unknown name gives the empty element, which is opaque and
    // has type 0.
    return def ? Element(def, def->type, false) : Element();
}

Element Element::message(std::string_view name, std::uint32_t messageId)
{
    const ElementDef *def = findByName(name);
    assert(def && def->message);
    Element element = def ? Element(def, def->type, true) : Element();
    element.messageId_ = messageId;
    return element;
}

Element Element::parameter(std::uint16_t type)
{
    const ElementDef *def = findParameter(type);
    assert(def);
    return def ? Element(def, type, false) : Element();
}

Element Element::message(std::uint16_t type, std::uint32_t messageId)
{
    const ElementDef *def = findMessage(type);
    assert(def);
    Element element = def ? Element(def, type, true) : Element();
    element.messageId_ = messageId;
    return element;
}

Element Element::opaque(std::uint16_t type, bool message, std::span<const std::uint8_t> body)
{
    // The null definition is what marks the element as opaque. The body is copied, so the caller's
    // buffer may be reused afterwards.
    Element element(nullptr, type, message);
    element.opaqueBody_.assign(body.begin(), body.end());
    return element;
}

std::string_view Element::name() const { return def_ ? def_->name : std::string_view(); }

const FieldValue &Element::fieldValue(std::string_view name) const
{
    const FieldDef *field = def_ ? findField(*def_, name) : nullptr;
    assert(field);
    // field points into def_->fields, so the subtraction gives its position: for the third field
    // it is 2, and fields_[2] is returned.
    return field ? fields_[static_cast<std::size_t>(field - def_->fields.data())] : kNoValue;
}

std::string_view Element::text(std::string_view name) const
{
    const auto &bytes = fieldValue(name).bytes;
    // The view refers to the element's own bytes, so it must not be used after the field is
    // rewritten or the element is gone.
    return {reinterpret_cast<const char *>(bytes.data()), bytes.size()};
}

std::string_view Element::enumName(std::string_view name) const
{
    const FieldDef *field = def_ ? findField(*def_, name) : nullptr;
    assert(field);
    if (!field)
        return {};
    const std::uint64_t value = fields_[static_cast<std::size_t>(field - def_->fields.data())].number;
    for (const EnumEntry &entry : field->enums) {
        if (entry.value == value)
            return entry.name;
    }
    return {};
}

// The expected type only stands for its kind of storage: set() passes U64 but may write a U1 or an
// S16, and setBytes() passes U8v but also serves U96, Utf8v and BytesToEnd. On a mismatch the
// result is null where asserts are compiled out, and the setter leaves the element as it was.
// Whether the value fits the field's width or length is not checked here.
FieldValue *Element::mutableField(std::string_view name, FieldType expected)
{
    const FieldDef *field = def_ ? findField(*def_, name) : nullptr;
    assert(field && storageOf(field->type) == storageOf(expected));
    if (!field || storageOf(field->type) != storageOf(expected))
        return nullptr;
    return &fields_[static_cast<std::size_t>(field - def_->fields.data())];
}

Element &Element::set(std::string_view name, std::uint64_t value)
{
    if (FieldValue *field = mutableField(name, FieldType::U64))
        field->number = value;
    return *this;
}

Element &Element::setEnum(std::string_view name, std::string_view enumeration)
{
    const FieldDef *field = def_ ? findField(*def_, name) : nullptr;
    // Without a field, entry is a default iterator that belongs to no range, so the tests below
    // look at field before they compare it.
    const auto entry = field ? std::find_if(field->enums.begin(), field->enums.end(),
                                            [&](const EnumEntry &e) { return e.name == enumeration; })
                             : std::span<const EnumEntry>::iterator();
    assert(field && entry != field->enums.end());
    if (field && entry != field->enums.end())
        set(name, entry->value);
    return *this;
}

Element &Element::setBytes(std::string_view name, std::span<const std::uint8_t> value)
{
    if (FieldValue *field = mutableField(name, FieldType::U8v))
        field->bytes.assign(value.begin(), value.end());
    return *this;
}

Element &Element::setText(std::string_view name, std::string_view value)
{
    return setBytes(name, {reinterpret_cast<const std::uint8_t *>(value.data()), value.size()});
}

Element &Element::setItems(std::string_view name, std::span<const std::uint32_t> value)
{
    if (FieldValue *field = mutableField(name, FieldType::U32v))
        field->items.assign(value.begin(), value.end());
    return *this;
}

Element &Element::setBits(std::string_view name, std::span<const std::uint8_t> packed, std::uint16_t bitCount)
{
    if (FieldValue *field = mutableField(name, FieldType::U1v)) {
        // Rounds up to whole bytes: 12 bits give (12 + 7) / 8 = 2.
        const std::size_t size = (bitCount + 7u) / 8u;
        // Surplus input bytes are dropped; if there are too few, the resize fills the rest with
        // zeros.
        field->bytes.assign(packed.begin(),
                            packed.begin() + static_cast<std::ptrdiff_t>(std::min(size, packed.size())));
        field->bytes.resize(size);
        // For 12 bits the remainder is 4, so the mask is 0xF0 and keeps the upper half of the last
        // byte. A count of 0 leaves no bytes, but its remainder is 0, so back() is not reached on
        // an empty vector.
        if (bitCount % 8 != 0) // the padding bits of the last byte are zero on the wire
            field->bytes.back() &= static_cast<std::uint8_t>(0xFF << (8 - bitCount % 8));
        field->bitCount = bitCount;
    }
    return *this;
}

// A place name in this element's definition takes precedence over a parameter name found in the
// whole table. In the second case the span covers the one type number inside the table entry, not
// a local copy, so it stays valid after the return.
std::span<const std::uint16_t> Element::typesNamed(std::string_view name) const
{
    if (def_) {
        for (const SubRef &ref : def_->subRefs) {
            if (ref.name == name)
                return ref.types;
        }
    }
    const ElementDef *def = findByName(name);
    assert(def && !def->message);
    return def ? std::span<const std::uint16_t>(&def->type, 1) : std::span<const std::uint16_t>();
}

const Element *Element::child(std::string_view name) const
{
    const auto types = typesNamed(name);
    for (const Element &element : children_) {
        if (!element.isOpaque() && std::find(types.begin(), types.end(), element.type_) != types.end())
            return &element;
    }
    return nullptr;
}

// Unlike the lookup by name, this one also finds opaque children, which are known by number only.
const Element *Element::child(std::uint16_t type) const
{
    for (const Element &element : children_) {
        if (element.type_ == type)
            return &element;
    }
    return nullptr;
}

// The pointers lead into children_, so a later add() or append() on this element can invalidate
// them.
std::vector<const Element *> Element::children(std::string_view name) const
{
    const auto types = typesNamed(name);
    std::vector<const Element *> found;
    for (const Element &element : children_) {
        if (!element.isOpaque() && std::find(types.begin(), types.end(), element.type_) != types.end())
            found.push_back(&element);
    }
    return found;
}

Element &Element::add(Element child)
{
    // An opaque parent, an opaque child or a type the definition does not list has no place to
    // sort by, so the child goes to the end.
    const int place = def_ && !child.isOpaque() ? subRefIndex(*def_, child.type_) : -1;
    if (place < 0)
        return append(std::move(child));
    // From the back, as builders mostly add in order: after the last child of
    // the same or an earlier place.
    auto after = children_.end();
    // With children at places 0, 2, 2 and a new one for place 1, the walk passes both 2s, stops
    // behind the 0 and inserts at index 1. Children without a place are passed as well, so the
    // search can go on to an ordered one before them.
    while (after != children_.begin()) {
        const Element &previous = *(after - 1);
        const int previousPlace = previous.isOpaque() ? -1 : subRefIndex(*def_, previous.type_);
        if (previousPlace >= 0 && previousPlace <= place)
            break;
        --after;
    }
    // The reference points into the vector and may dangle once another child is added to the same
    // parent.
    return *children_.insert(after, std::move(child));
}

Element &Element::append(Element child)
{
    children_.push_back(std::move(child));
    return children_.back();
}

namespace {

std::string hex(std::span<const std::uint8_t> bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : bytes) {
        // The high half comes first, so 0x3A becomes "3a".
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

std::string fieldText(const FieldDef &field, const FieldValue &value)
{
    switch (field.type) {
    case FieldType::S8:
    case FieldType::S16:
        // The number holds the sign-extended value, so -58 is stored as 2^64 - 58 and needs the
        // cast to print as -58.
        return std::to_string(static_cast<std::int64_t>(value.number));
    case FieldType::U96:
    case FieldType::U8v:
    case FieldType::BytesToEnd:
        return hex(value.bytes);
    case FieldType::U1v:
        // The bytes alone do not show where the padding begins, so the count follows: 12 bits in
        // a5 c0 print as a5c0/12.
        return hex(value.bytes) + "/" + std::to_string(value.bitCount);
    case FieldType::Utf8v:
        return '"' + std::string(value.bytes.begin(), value.bytes.end()) + '"';
    case FieldType::U16v:
    case FieldType::U32v: {
        std::string text = "[";
        // A length above 1 means an item already follows the bracket, so a comma is due; no items
        // give "[]".
        for (const std::uint32_t item : value.items)
            text += (text.size() > 1 ? "," : "") + std::to_string(item);
        return text + "]";
    }
    default:
        // A value without an enumeration name, or a field without enumerations, is printed as a
        // number.
        for (const EnumEntry &entry : field.enums) {
            if (entry.value == value.number)
                return std::string(entry.name);
        }
        return std::to_string(value.number);
    }
}

} // namespace

std::string toText(const Element &element)
{
    std::string text = element.isOpaque()
                           ? (element.isMessage() ? "message " : "parameter ") + std::to_string(element.type())
                           : std::string(element.name());
    if (element.isMessage())
        text += " #" + std::to_string(element.messageId());
    // Must return before the fields are reached, as definition() is null for an opaque element.
    if (element.isOpaque())
        return text + " (" + hex(element.opaqueBody()) + ")";
    text += " {";
    const auto &fields = element.definition()->fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].type != FieldType::Reserved)
            text += " " + std::string(fields[i].name) + "=" + fieldText(fields[i], element.fieldValues()[i]);
    }
    for (const Element &child : element.children())
        text += " " + toText(child);
    return text + " }";
}

std::ostream &operator<<(std::ostream &out, const Element &element) { return out << toText(element); }

} // namespace korvan::llrp
