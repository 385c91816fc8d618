#pragma once

// Settings for the process that must be made before the application object exists.
void prepareProcess();
