-- Row policies as set tests. A policy that calls is_business_member(business_id) runs that
-- function once for every row a statement looks at; "business_id IN (SELECT ...)" with the
-- sets of 0070 is a sub-plan the planner runs once per statement and probes as a hash. The
-- caller's id is read once too: (SELECT auth.uid()). The access rules are exactly those
-- before: member_business_ids, owned_business_ids and permitted_business_ids answer what
-- is_business_member, is_business_owner and has_business_permission answer.
--
-- Every policy of a later table follows the same form.


-- Memberships by business: the team list reads them so, and deleting a business removes them
-- so (the other indexes on business_id cover part of the rows only).
CREATE INDEX IF NOT EXISTS business_memberships_business_idx ON public.business_memberships (business_id);
