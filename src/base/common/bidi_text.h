#pragma once

#include <QString>

// Names come from the provider, the patient forms and the server, and may hold the characters
// that steer the direction of text (an override that shows "Ann" as "nnA", an embedding left
// open that reorders what follows). A name on screen keeps its letters in the order they were
// written, and its own direction stays inside it.
namespace bidi_text {

// Whether the character is one of the explicit direction controls: the embeddings, overrides
// and isolates and the marks that end them (not the plain left-to-right and right-to-left marks).
bool isDirectionControl(char32_t c);

// The text without its explicit direction controls.
QString withoutDirectionControls(const QString &text);

// Whether the text holds a direction control or a right-to-left letter.
bool needsIsolating(const QString &text);

// The name as it is shown: without its direction controls, set apart from the text around it
// (first strong isolate ... pop directional isolate), so that a right-to-left name reads right
// to left and moves nothing beside it. A name written left to right throughout, without
// controls, is given back as it is.
QString isolated(const QString &name);

} // namespace bidi_text
