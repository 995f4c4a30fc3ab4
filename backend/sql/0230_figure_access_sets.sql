-- Two more sets of businesses for row policies and functions (the form of 0070: run once per
-- statement, with their owner's rights, so that policies on business_memberships can use them).
-- The rights they serve are listed in RIGHTS.md beside these files.

-- Businesses where the caller may see cost, profit, purchase prices and stock value: the
-- businesses they own, and those where their active membership does not hide sensitive data.
-- A member's flag counts whatever their permissions, "full_control" too, as in the application.
CREATE FUNCTION public.figure_business_ids() RETURNS SETOF uuid
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT b.id FROM public.businesses b WHERE b.owner_id = (SELECT auth.uid())
  UNION
  SELECT m.business_id FROM public.business_memberships m
   WHERE m.user_id = (SELECT auth.uid()) AND m.status = 'active' AND NOT m.hide_sensitive_data
$$;

-- Businesses whose purchase bills the caller reads, writes and pays: the billing section's
-- ("create_invoice", and the owner and "full_control"), and only where figures are not hidden,
-- since every line of a bill is a purchase rate.
CREATE FUNCTION public.purchase_business_ids() RETURNS SETOF uuid
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT public.permitted_business_ids('create_invoice')
  INTERSECT
  SELECT public.figure_business_ids()
$$;

-- Whether the caller may not see the figures of this business (true for a stranger as well).
CREATE FUNCTION public.figures_hidden(p_business_id uuid) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT p_business_id IS NULL OR p_business_id NOT IN (SELECT public.figure_business_ids())
$$;

REVOKE ALL ON FUNCTION public.figure_business_ids(), public.purchase_business_ids(), public.figures_hidden(uuid)
  FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.figure_business_ids(), public.purchase_business_ids(), public.figures_hidden(uuid)
  TO authenticated, service_role;
