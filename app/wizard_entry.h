// Runs the update wizard modally; returns when the user has closed it.
#pragma once

void RunWizard();
