// The six fields of the main window that the settings store keeps, and the
// rules of their change handlers: every change is written at once under the
// field's own name.
#pragma once

#include <string>
#include <string_view>

#include "services/services.h"

namespace cleftwise {

enum class Field { StartMarker, EndMarker, Replacement, RemoveMarkers, LineBreak, ResultsFolder };

// The most a text field holds, in bytes: one chunk of the input. A longer
// marker can never be found, and a text box with megabytes in it takes
// minutes to lay out.
inline constexpr std::size_t kFieldCapacity = 65536;

// The longest start of text that a field holds: at most kFieldCapacity
// bytes, never ending inside a UTF-8 sequence.
std::string FitField(const std::string& text);

// The settings key of a field: its design name.
std::string_view FieldKey(Field field);
bool IsCheckField(Field field);

// Read and set the fields. Setting a field to a different value fires its
// change handler (which stores it); setting the value it holds fires nothing.
class FormFields {
public:
    virtual ~FormFields() = default;
    virtual std::string text(Field field) const = 0;
    virtual void setText(Field field, const std::string& text) = 0;
    // Check boxes: 0 unchecked, 1 checked, 2 indeterminate.
    virtual int checkState(Field field) const = 0;
    virtual void setCheckState(Field field, int state) = 0;
};

// What a text field's change handler stores: its whole current text.
void StoreFieldText(SettingsStore& settings, Field field, const std::string& text);
// What a check box's click handler stores: its state as decimal text.
void StoreCheckState(SettingsStore& settings, Field field, int state);

// Puts a value into a field only when it differs from the current one.
void RestoreText(FormFields& fields, Field field, const std::string& value);
void RestoreCheck(FormFields& fields, Field field, int state);

// Reads a stored check box state: a whole number, 0, 1 or 2 (indeterminate),
// blanks and a "+" allowed around it. Throws Failure otherwise.
int ParseCheckState(const std::string& stored);

}  // namespace cleftwise
