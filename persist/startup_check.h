// The start-up check: converts the full-screen pictures from JPEG when one of their BMP files
// is missing, and requires the web-entrance program that start-up runs next.
#pragma once

// False after it has reported a failure through the start-up report.
bool runStartupCheck();
