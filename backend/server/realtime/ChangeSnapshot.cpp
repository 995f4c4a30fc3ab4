/*
 * Collects the subscriptions a change may concern, grouped by the claims they speak with, and
 * turns such collections into the JSON arguments of the database's judging calls. add() fills a
 * snapshot one subscription at a time and keeps its lookup tables in step with the groups. split()
 * then merges several snapshots, dropping repeats, and cuts the result into calls of a bounded
 * number of subscriptions. Within a call a subscription points to its claims by position, so each
 * call carries its own claims list.
 */
#include "ChangeSnapshot.h"

#include "ChangeBinding.h"
#include "RealtimeConnection.h"
#include "RealtimeToken.h"

#include <QSet>

void ChangeSnapshot::add(RealtimeConnection *owner, const ChangeBinding &binding, const RealtimeToken &token)
{
    auto group = groupOf.constFind(token.claimsKey);
    if (group == groupOf.cend()) {
        // The size before the append is the index the new group is about to get.
        group = groupOf.insert(token.claimsKey, int(groups.size()));
        groups.append({token.claimsKey, {}});
    }
    groups[*group].subscriptions.append({binding.id, binding.filterJson});
    claimsKeyOf.insert(binding.id, token.claimsKey);
    // 0 stands for no expiry on both sides, so it must not win the comparison: tokens expiring at
    // 0, 500 and 300 leave 300.
    if (token.expiresAt != 0 && (firstExpiry == 0 || token.expiresAt < firstExpiry))
        firstExpiry = token.expiresAt;
    ownerOf.insert(binding.id, owner);
}

QList<ChangeJudgeCall> ChangeJudgeCall::split(const QList<const ChangeSnapshot *> &snapshots, int maxCalls,
                                              int minSubscriptionsPerCall)
{
    // Every token once, with each of its subscriptions once.
    struct Token {
        QByteArray claimsJson;
        QList<qint64> order;
        QHash<qint64, QByteArray> filterOf;
    };
    QList<Token> tokens;
    QHash<QByteArray, int> tokenOf;
    int total = 0;
    QSet<const ChangeSnapshot *> seen;
    for (const ChangeSnapshot *snapshot : snapshots) {
        // The changes of one type share their snapshot.
        if (seen.contains(snapshot))
            continue;
        seen.insert(snapshot);
        for (const ChangeSnapshot::Group &group : snapshot->groups) {
            auto index = tokenOf.constFind(group.claimsKey);
            if (index == tokenOf.cend()) {
                index = tokenOf.insert(group.claimsKey, int(tokens.size()));
                tokens.append({group.claimsKey, {}, {}});
            }
            Token &token = tokens[*index];
            // Different snapshots may hold the same subscription; the first one seen supplies its
            // filters, and `order` keeps the sequence that the hash does not.
            for (const ChangeSnapshot::Subscription &subscription : group.subscriptions)
                if (!token.filterOf.contains(subscription.id)) {
                    token.filterOf.insert(subscription.id, subscription.filterJson);
                    token.order.append(subscription.id);
                    ++total;
                }
        }
    }

    // The arguments are written straight as JSON text: at a thousand subscribers, building them
    // as JSON objects first cost more than the database's judging of a change.
    const int perCall = qMax(minSubscriptionsPerCall, (total + qMax(maxCalls, 1) - 1) / qMax(maxCalls, 1));
    // The share is rounded up: 250 subscriptions over 4 calls give 63 each, while 60 would give 15
    // and are raised to a minimum of, say, 50. maxCalls sets this size and does not cap the count:
    // three tokens of 50 with maxCalls 2 give 75 per call, and as no two tokens fit together,
    // three calls.
    QList<ChangeJudgeCall> calls;
    QByteArray claims, subscriptions;
    QList<qint64> ids;
    int claimCount = 0, subscriptionCount = 0;
    const auto close = [&] {
        if (subscriptionCount == 0)
            return;
        calls.append({'[' + claims + ']', '[' + subscriptions + ']', ids});
        claims.clear();
        subscriptions.clear();
        ids.clear();
        claimCount = 0;
        subscriptionCount = 0;
    };
    for (const Token &token : std::as_const(tokens)) {
        // A token that does not fit in what is left starts a new call. With 3 per call, a token of
        // 2 and then one of 4 give calls of 2, 3 and 1.
        if (subscriptionCount > 0 && subscriptionCount + token.order.size() > perCall)
            close();
        bool listed = false;   // this token's claims are in `claims`
        for (const qint64 id : token.order) {
            if (subscriptionCount >= perCall) {
                close();
                // Positions count from 0 again in the new call, so the token's claims must be
                // listed there once more.
                listed = false;
            }
            if (!listed) {
                if (claimCount > 0)
                    claims += ',';
                claims += token.claimsJson;
                ++claimCount;
                listed = true;
            }
            if (subscriptionCount > 0)
                subscriptions += ',';
            const QByteArray filters = token.filterOf.value(id);
            // The token's claims were the last ones listed, hence claimCount - 1.
            subscriptions += "{\"id\":" + QByteArray::number(id) + ",\"claims\":" + QByteArray::number(claimCount - 1) +
                             ",\"filters\":" + (filters.isEmpty() ? QByteArray("[]") : filters) + '}';
            ids.append(id);
            ++subscriptionCount;
        }
    }
    // Hands over the last, partly filled call; without any subscriptions the result stays empty.
    close();
    return calls;
}
