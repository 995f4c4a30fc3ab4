-- The businesses the caller may reach, as sets. A row policy written as
--   business_id IN (SELECT public.member_business_ids())
-- is evaluated once per statement (a hashed sub-plan), where a function called with the row's
-- business id would run once per row. They answer exactly what is_business_member,
-- is_business_owner and has_business_permission answer for each business.
--
-- They run with their owner's rights so that policies on business_memberships can use them
-- without recursing into their own policies.

-- Businesses where the caller holds an active membership (the owner through their owner membership).
CREATE FUNCTION public.member_business_ids() RETURNS SETOF uuid
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT m.business_id FROM public.business_memberships m
   WHERE m.user_id = (SELECT auth.uid()) AND m.status = 'active'
$$;

-- Businesses the caller owns.
CREATE FUNCTION public.owned_business_ids() RETURNS SETOF uuid
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT b.id FROM public.businesses b WHERE b.owner_id = (SELECT auth.uid())
$$;

-- Businesses where the caller is the owner, holds "full_control", or holds the named key.
-- Asked with "full_control" it answers the owner's and full-control members' businesses alone.
CREATE FUNCTION public.permitted_business_ids(p_permission text) RETURNS SETOF uuid
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT b.id FROM public.businesses b WHERE b.owner_id = (SELECT auth.uid())
  UNION
  SELECT m.business_id FROM public.business_memberships m
   WHERE m.user_id = (SELECT auth.uid()) AND m.status = 'active'
     AND ('full_control' = ANY (m.permissions) OR p_permission = ANY (m.permissions))
$$;

REVOKE ALL ON FUNCTION public.member_business_ids(), public.owned_business_ids(),
  public.permitted_business_ids(text) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.member_business_ids(), public.owned_business_ids(),
  public.permitted_business_ids(text) TO authenticated, service_role;
