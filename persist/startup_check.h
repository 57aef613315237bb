// The start-up check: converts missing full-screen pictures and requires the web-entrance program.
#pragma once

// False after it has reported a failure through the start-up report.
bool runStartupCheck();
