#pragma once

// The application's state container: services and state holders are providers, created
// lazily once per container and reached by reading them.
//
//   // next to the class:
//   inline const Provider<SecureStorageService> secureStorageProvider{
//       [](Ref &) -> std::shared_ptr<SecureStorageService> {
//           throw StateError(QStringLiteral("No secure storage: …"));
//       }};
//   inline const FutureProvider<bool> onboardingDoneProvider{[](Ref &ref) {
//       return ref.watch(secureStorageProvider).isOnboardingDone();
//   }};
//   class CounterNotifier : public Notifier<int> {
//   public:
//       void increment() { setState(state() + 1); }
//   protected:
//       int build() override { return 0; }
//   };
//   inline const NotifierProvider<CounterNotifier> counterProvider;
//
//   // at start-up, or in a test with fakes:
//   ProviderContainer container({secureStorageProvider.overrideWithValue(storage)});
//   int n = container.read(counterProvider);               // state
//   container.read(counterProvider.notifier).increment();  // the notifier itself
//   ProviderSubscription s = container.listen(counterProvider, [](int n) { ... });
//   AsyncValue<bool> done = container.read(onboardingDoneProvider);  // loading / value / error
//   bool value = co_await container.future(onboardingDoneProvider);
//   container.invalidate(onboardingDoneProvider);           // rebuilt; watchers follow
//
// Screens take the container by reference and keep their subscriptions as members, so that
// destroying the screen ends them. Everything runs on the UI thread.

#include "foundation/state/async_value.h"
#include "foundation/state/notifier.h"
#include "foundation/state/provider.h"
#include "foundation/state/provider_container.h"
