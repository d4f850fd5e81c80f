#pragma once

// How long a hint (tool tip) stays on screen, in milliseconds, for the whole application.
void SetHintHidePause(int ms);
int HintHidePause();
