#include "platform/Observable.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace nw::platform;

TEST(Observable, ObserversHearChangesOnlyAndDidSetRunsOnEveryAssignment) {
    Observable<double> value{0.5};
    std::vector<std::pair<double, double>> changes;
    std::vector<double> didSetOld;
    value.setDidSet([&](const double& old) { didSetOld.push_back(old); });
    value.observe([&](const double& o, const double& n) { changes.emplace_back(o, n); });

    EXPECT_FALSE(value.set(0.5));
    EXPECT_TRUE(value.set(0.7));
    value = 0.7;
    value = 0.2;
    EXPECT_EQ(didSetOld, (std::vector<double>{0.5, 0.5, 0.7, 0.7}));
    EXPECT_EQ(changes, (std::vector<std::pair<double, double>>{{0.5, 0.7}, {0.7, 0.2}}));
    EXPECT_EQ(value.get(), 0.2);
}

TEST(Observable, AClampInDidSetIsAllObserversSee) {
    Observable<double> alpha{0.5};
    alpha.setDidSet([&](const double&) {
        if (alpha.peek() < 0.1) alpha = 0.1;  // stored without running the handler again
        if (alpha.peek() > 1.0) alpha = 1.0;
    });
    std::vector<double> seen;
    alpha.observe([&](const double&, const double& n) { seen.push_back(n); });
    alpha = 5.0;   // clamped to 1.0: a change
    alpha = 7.0;   // clamped to 1.0 again: no change
    alpha = -1.0;  // 0.1
    EXPECT_EQ(seen, (std::vector<double>{1.0, 0.1}));
}

TEST(Observable, ObjectsInAListCompareByIdentity) {
    struct Point {
        double x = 0;
    };
    Observable<std::optional<std::vector<std::shared_ptr<Point>>>> points;
    int changes = 0;
    points.observe([&](const auto&, const auto&) { ++changes; });
    auto a = std::make_shared<Point>();
    points = std::vector{a};
    points = std::vector{a};                         // same object: no change
    points = std::vector{std::make_shared<Point>()};  // a new, equal-looking object: a change
    points = std::nullopt;
    EXPECT_EQ(changes, 3);
}

TEST(Observable, TokensRemoveObserversEvenDuringANotification) {
    Observable<int> value;
    std::vector<std::string> calls;
    ObservationToken second;
    const auto first = value.observe([&](const int&, const int&) {
        calls.push_back("first");
        value.removeObserver(second);
    });
    second = value.observe([&](const int&, const int&) { calls.push_back("second"); });
    value = 1;
    value = 2;
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "first"}));
    value.removeObserver(first);
    value = 3;
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(value.observerCount(), 0u);
}

TEST(Observable, AnObserverThatAssignsAgainLeavesTheOthersInformed) {
    Observable<int> value;
    std::vector<std::pair<int, int>> later;
    value.observe([&](const int&, const int& n) {
        if (n == 1) value = 2;
    });
    value.observe([&](const int& o, const int& n) { later.emplace_back(o, n); });
    value = 1;
    // The second observer hears the nested change first, then the outer one with the final value.
    EXPECT_EQ(later, (std::vector<std::pair<int, int>>{{1, 2}, {0, 2}}));
}

// A subscription ends its observation when it goes, and is harmless when the property went first
// (a window deleted after the store it watched: the end of the subscription touches nothing freed).
TEST(Observable, ASubscriptionEndsItselfAndOutlivesItsProperty) {
    int heard = 0;
    ObservationSubscription outliving;
    {
        auto property = std::make_unique<Observable<int>>(1);
        {
            ObservationSubscription subscription = property->subscribe([&](const int&, const int&) { ++heard; });
            *property = 2;
            EXPECT_EQ(heard, 1);
        }
        *property = 3;
        EXPECT_EQ(heard, 1) << "ended with the subscription";
        EXPECT_EQ(property->observerCount(), 0u);
        outliving = property->subscribe([&](const int&, const int&) { ++heard; });
        EXPECT_EQ(property->observerCount(), 1u);
    }
    outliving.end();  // the property is gone: nothing to remove, nothing freed is read
    EXPECT_EQ(heard, 1);
}

TEST(ObservationTracking, FiresOnceForTheFirstChangeOfAPropertyThatWasRead) {
    Observable<int> a{1}, b{2}, unread{3};
    int fired = 0;
    int sum = 0;
    ObservationTracking::track([&] { sum = a + b.get(); }, [&] { ++fired; });
    EXPECT_EQ(sum, 3);
    unread = 30;
    b = 2;  // equal value: not a change
    EXPECT_EQ(fired, 0);
    b = 20;
    EXPECT_EQ(fired, 1);
    a = 10;  // the tracking ended with the first change
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(a.observerCount(), 0u);
    EXPECT_EQ(b.observerCount(), 0u);

    // peek() is not tracked; a tracking outliving its property is harmless.
    auto temp = std::make_unique<Observable<int>>(1);
    ObservationTracking::track([&] { (void)a.peek(); (void)temp->get(); }, [&] { ++fired; });
    a = 11;
    temp.reset();
    EXPECT_EQ(fired, 1);
}
