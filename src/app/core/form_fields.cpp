/*
 * Maps each form field to its settings key and writes field values to the store. It puts restored
 * values back only where they differ, trims text to the field capacity without splitting a UTF-8
 * character, and parses stored check box states, throwing Failure on bad input.
 */
#include "app/core/form_fields.h"

#include <charconv>

#include "services/settings_keys.h"

namespace cleftwise {

std::string_view FieldKey(Field field) {
    switch (field) {
        case Field::StartMarker:
            return key::kStartMarker;
        case Field::EndMarker:
            return key::kEndMarker;
        case Field::Replacement:
            return key::kReplacement;
        case Field::RemoveMarkers:
            return key::kRemoveMarkers;
        case Field::LineBreak:
            return key::kLineBreak;
        case Field::ResultsFolder:
            return key::kResultsFolder;
    }
    // Reached only for a value outside the enumerators; it yields an empty key.
    return "";
}

bool IsCheckField(Field field) {
    return field == Field::RemoveMarkers || field == Field::LineBreak;
}

void StoreFieldText(SettingsStore& settings, Field field, const std::string& text) {
    settings.write(std::string(FieldKey(field)), text);
}

void StoreCheckState(SettingsStore& settings, Field field, int state) {
    settings.write(std::string(FieldKey(field)), std::to_string(state));
}

// The comparison skips the setter when the field already holds the value, so only real changes
// reach the field.
void RestoreText(FormFields& fields, Field field, const std::string& value) {
    if (fields.text(field) != value)
        fields.setText(field, value);
}

void RestoreCheck(FormFields& fields, Field field, int state) {
    if (fields.checkState(field) != state)
        fields.setCheckState(field, state);
}

std::string FitField(const std::string& text) {
    if (text.size() <= kFieldCapacity)
        return text;
    const auto continuation = [&](std::size_t i) {
        return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    };
    // A character that the cut would split goes as a whole: step back to its
    // first byte (a UTF-8 character has at most three continuation bytes).
    std::size_t end = kFieldCapacity;
    // Bytes of the form 10xxxxxx continue a character. If bytes 65534 to 65536 form one three-byte
    // character, end steps back from 65536 to 65534 and the whole character is dropped. If byte
    // 65536 starts a character, the cut stays at 65536.
    for (int i = 0; i < 3 && end > 0 && continuation(end); ++i)
        --end;
    return text.substr(0, end);
}

// Trims spaces and tabs at both ends and one leading '+', then parses the rest as a decimal number
// that must use every remaining character: " +2\t" gives 2, and "1.0" or "" throws "Type
// mismatch". "-1" does parse, but the range check then throws "Invalid property value".
int ParseCheckState(const std::string& stored) {
    std::string_view s(stored);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    long value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) {
        throw Failure("Type mismatch");
    }
    // A check box holds 0 (off), 1 (on) or 2 (indeterminate).
    if (value < 0 || value > 2)
        throw Failure("Invalid property value");
    return static_cast<int>(value);
}

}  // namespace cleftwise
