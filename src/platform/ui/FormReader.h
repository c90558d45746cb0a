#pragma once

#include <string_view>

namespace Fw {

class TForm;

// Builds a form from its stored description, a JSON object:
//   { "name": "Form1", "class": "TForm1", "properties": {...}, "children": [ {...}, ... ] }
// Children carry "name", "class" and "properties"; they are created in stored order. A property
// whose name starts with "On" binds an event to the form's published method of that name.
class TFormReader {
public:
    // Raises EReadError whose message names the faulty entry (object, property) and says what
    // is wrong: malformed text, unknown class, property or handler, a value of the wrong kind.
    static void Read(TForm& form, std::string_view description);
};

} // namespace Fw
