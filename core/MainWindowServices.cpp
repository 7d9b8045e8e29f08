/*
 * Holds the one process-wide services pointer, which registration objects set and clear.
 */
#include "core/MainWindowServices.h"

namespace velodoc {

namespace {
IMainWindowServices* g_services = nullptr;
}

IMainWindowServices* MainWindowServices() {
  return g_services;
}

MainWindowServicesRegistration::MainWindowServicesRegistration(IMainWindowServices& services)
    : m_services(&services) {
  g_services = m_services;
}

MainWindowServicesRegistration::~MainWindowServicesRegistration() {
  // If A registers, then B, the end of A finds B here and leaves it.
  if (g_services == m_services) g_services = nullptr;
}

}  // namespace velodoc
