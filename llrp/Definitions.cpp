/*
 * Finds definitions by type number or name, and fields and sub-parameter places within one
 * definition. The lookups by type and by name share one index of pointers into the table, built on
 * the first such call; findField and subRefIndex scan the definition they are given and need no
 * index.
 */
#include "llrp/Definitions.h"

#include <algorithm>
#include <array>
#include <vector>

namespace korvan::llrp {

namespace {

constexpr std::size_t kTypeCount = 1024; // 10-bit type numbers

struct Index {
    std::array<const ElementDef *, kTypeCount> messages{};
    std::array<const ElementDef *, kTypeCount> parameters{};
    std::vector<const ElementDef *> byName;

    Index()
    {
        // The index keeps addresses of the table's entries, so the table must outlive it. The type
        // is used as an array position without a check, so each definition's type must be below
        // kTypeCount.
        for (const ElementDef &def : allDefinitions()) {
            (def.message ? messages : parameters)[def.type] = &def;
            byName.push_back(&def);
        }
        std::sort(byName.begin(), byName.end(),
                  [](const ElementDef *a, const ElementDef *b) { return a->name < b->name; });
    }
};

const Index &index()
{
    // Built on the first call; C++ runs this initialisation once even when several threads arrive
    // together.
    static const Index instance;
    return instance;
}

} // namespace

const ElementDef *findMessage(std::uint16_t type) { return type < kTypeCount ? index().messages[type] : nullptr; }

const ElementDef *findParameter(std::uint16_t type) { return type < kTypeCount ? index().parameters[type] : nullptr; }

const ElementDef *findByName(std::string_view name)
{
    const auto &byName = index().byName;
    // Gives the first name not less than the key, so an absent name lands on its successor or on
    // the end; the return line turns both into nullptr.
    const auto found = std::lower_bound(byName.begin(), byName.end(), name,
                                        [](const ElementDef *def, std::string_view key) { return def->name < key; });
    return found != byName.end() && (*found)->name == name ? *found : nullptr;
}

const FieldDef *findField(const ElementDef &def, std::string_view name)
{
    const auto found = std::find_if(def.fields.begin(), def.fields.end(),
                                    [name](const FieldDef &field) { return field.name == name; });
    return found != def.fields.end() ? &*found : nullptr;
}

int subRefIndex(const ElementDef &def, std::uint16_t parameterType)
{
    for (std::size_t i = 0; i < def.subRefs.size(); ++i) {
        // If a type were listed in two places, the earlier one would win.
        const auto &types = def.subRefs[i].types;
        if (std::find(types.begin(), types.end(), parameterType) != types.end())
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace korvan::llrp
